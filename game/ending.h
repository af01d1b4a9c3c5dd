// The ending scene.
#pragma once

int reset_ending();
int update_ending();
