// Which font face the game's text is drawn in, found through fontconfig.
#pragma once

#include <string>

namespace gamelib::detail {

// The face the screen layout was drawn for: its Latin glyphs are half as wide as the size.
inline constexpr const char* layout_family = "IPAGothic";

struct FontFace {
    std::string path;
    int index = 0;       // the face inside a collection file
    std::string family;  // as fontconfig names it
    bool layout_face = false;
};

// IPAGothic when fontconfig knows it; else the best other outline face (a monospaced one
// where there is one) with every glyph the game prints. False, with the reason, when there is
// none. Reads the configuration fresh each call, so FONTCONFIG_FILE is honoured.
bool find_font_face(FontFace& face, std::string& reason);

}  // namespace gamelib::detail
