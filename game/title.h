// The title scene: intro, START / END menu.
#pragma once

int reset_title();
int update_title();
