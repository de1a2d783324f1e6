#pragma once
#include "engine/Engine.h"

class GameOver;

// "GameOver": the finished round's scores, the experience bar and the ways on.
GameOver* BuildGameOverScene(eng::Engine& e);
