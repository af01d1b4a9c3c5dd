// Loading of every sound, picture and font, once at start-up.
#pragma once

int load_sounds();
int load_images();
int create_fonts();
