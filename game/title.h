// The title scene: intro, START / END menu.
#pragma once

int reset_title();
// Every way back to the title from a scene ends with this.
void return_to_title();
int update_title();
