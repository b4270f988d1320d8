#pragma once
// The page's two font lists, told to the page without the families this machine cannot give.
//
// WebKit looks each family of a list up in fontconfig, for every distinct size, weight and style
// the page uses, until one is installed; each lookup of a missing family costs about a hundred
// fontconfig matches. The program asks once, on its own thread while the window comes up, and hands
// the page lists that start at the first family WebKit would take. The families removed are those
// WebKit would refuse anyway, so every glyph is drawn in the same font as before.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace veldra::shell {

// A family name for fontconfig, or a keyword that the browser resolves itself and never fails.
enum class FamilyKind { Named, Generic };

struct FontFamily {
  std::string_view name;
  FamilyKind kind;
  bool operator==(const FontFamily&) const = default;
};

struct FontList {
  std::string_view variable;  // the stylesheet's custom property
  std::span<const FontFamily> families;
};

// The lists exactly as the page's stylesheet declares them.
std::span<const FontList> page_font_lists();

// The families as a CSS value: names quoted, keywords bare.
std::string css_font_list(std::span<const FontFamily> families);

// `families` in order without the named ones that WebKit's fontconfig lookup cannot give in any
// style the page uses. `config` null means the process's current configuration.
std::vector<FontFamily> usable_families(FcConfig* config, std::span<const FontFamily> families);

// A user stylesheet that sets every list to its usable families.
std::string usable_font_lists_style_sheet(FcConfig* config);

}  // namespace veldra::shell
