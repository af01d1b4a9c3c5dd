// Font lookup through a private fontconfig configuration, destroyed once the face is chosen,
// so nothing of fontconfig stays behind in the running game.
#include "font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <memory>

namespace gamelib::detail {

namespace {

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

// Every character the game prints is printable ASCII: the scores, LIFE, HISCORE, PAUSE, the
// menu, WARNING! and the ending's line.
CharSet game_glyphs() {
    CharSet glyphs(FcCharSetCreate());
    if (glyphs)
        for (FcChar32 c = 0x20; c < 0x7f; ++c) FcCharSetAddChar(glyphs.get(), c);
    return glyphs;
}

bool has_family(FcPattern* font, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    return false;
}

// An outline face SDL_ttf can scale to any size, still on disk, with all the glyphs.
bool usable(FcPattern* font, const FcCharSet* glyphs, FontFace& face) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    FcBool flag = FcTrue;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag) return false;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &flag) == FcResultMatch && !flag) return false;
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
    if (!FcCharSetIsSubset(glyphs, chars)) return false;
    // A stale cache can still list a file that has gone.
    const char* path = reinterpret_cast<const char*>(file);
    if (access(path, R_OK) != 0) return false;
    face.path = path;
    face.index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
    FcChar8* family = nullptr;
    face.family = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                      ? reinterpret_cast<const char*>(family)
                      : path;
    return true;
}

// The installed faces in fontconfig's order of preference for the pattern.
FontSet sorted_faces(FcConfig* config, FcPattern* pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return FontSet(FcFontSort(config, pattern, FcFalse, nullptr, &result));
}

bool find_layout_face(FcConfig* config, const FcCharSet* glyphs, FontFace& face) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(layout_family));
    FontSet faces = sorted_faces(config, pattern.get());
    if (!faces) return false;
    for (int i = 0; i < faces->nfont; ++i) {
        FcPattern* font = faces->fonts[i];
        if (has_family(font, layout_family) && usable(font, glyphs, face)) {
            face.layout_face = true;
            return true;
        }
    }
    return false;
}

bool monospaced(FcPattern* font) {
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO;
}

// A monospaced face keeps the layout's columns: the first one in fontconfig's order, else the
// first face of any spacing. The check is ours, as fontconfig does not mark a proportional face
// worse for having no spacing at all.
bool find_other_face(FcConfig* config, const FcCharSet* glyphs, FontFace& face) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, const_cast<FcCharSet*>(glyphs));
    FontSet faces = sorted_faces(config, pattern.get());
    if (!faces) return false;
    for (bool mono_only : {true, false})
        for (int i = 0; i < faces->nfont; ++i)
            if ((!mono_only || monospaced(faces->fonts[i])) && usable(faces->fonts[i], glyphs, face)) return true;
    return false;
}

}  // namespace

bool find_font_face(FontFace& face, std::string& reason) {
    face = FontFace{};
    Config config(FcInitLoadConfigAndFonts());
    CharSet glyphs = game_glyphs();
    if (!config || !glyphs) {
        reason = "fontconfig could not load its configuration";
        return false;
    }
    if (find_layout_face(config.get(), glyphs.get(), face)) return true;
    if (find_other_face(config.get(), glyphs.get(), face)) return true;
    face = FontFace{};
    reason = std::string("no font: fontconfig finds neither ") + layout_family +
             " nor any other outline font with Latin letters, digits and punctuation"
             " (install fonts-ipafont-gothic)";
    return false;
}

}  // namespace gamelib::detail
