// The play scene.
#pragma once

int start_play();
int update_play();
