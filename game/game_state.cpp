/*
 * Defines the single, zero-initialised GameState that the game's code shares.
 */
#include "game_state.h"

GameState game;
