#pragma once

// Frame cost of the round screen during a cascade, and rounds per CPU-second of the bot.
void BenchRound();
