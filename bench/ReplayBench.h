#pragma once

// Proofs per CPU-second, replay bytes per minute of play and the longest link of the bot's
// rounds.
void BenchReplays();
