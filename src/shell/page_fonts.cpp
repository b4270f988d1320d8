#include "shell/page_fonts.hpp"

#include <algorithm>
#include <iterator>

namespace veldra::shell {
namespace {

constexpr FontFamily kSans[] = {{"Inter", FamilyKind::Named},
                                {"Segoe UI", FamilyKind::Named},
                                {"system-ui", FamilyKind::Generic},
                                {"sans-serif", FamilyKind::Generic}};
constexpr FontFamily kMono[] = {{"JetBrains Mono", FamilyKind::Named}, {"Cascadia Code", FamilyKind::Named},
                                {"Fira Code", FamilyKind::Named},      {"SF Mono", FamilyKind::Named},
                                {"Menlo", FamilyKind::Named},          {"monospace", FamilyKind::Generic}};
constexpr FontList kLists[] = {{"--font-sans", kSans}, {"--font-mono", kMono}};

// The fontconfig weights and slants of every font description the page's stylesheet uses (weights
// 400, 500, 600 and 700, upright and italic, normal width), as WebKit's font manager asks for them.
constexpr int kWeights[] = {FC_WEIGHT_REGULAR, FC_WEIGHT_MEDIUM, FC_WEIGHT_DEMIBOLD, FC_WEIGHT_BOLD};
constexpr int kSlants[] = {FC_SLANT_ROMAN, FC_SLANT_ITALIC};

// WebKit's font manager (Skia's, on fontconfig) takes the family asked for only when the font
// fontconfig matches carries one of the pattern's family names up to its last strong one, after
// the configuration's substitutions: the name itself, or what the configuration binds strongly to
// it. Those names for one style, with every binding but a weak one counted as strong and no limit
// on their number, so that a doubt keeps the family.
void add_acceptable_names(FcConfig* config, std::string_view family, int weight, int slant,
                          std::vector<std::string>& names) {
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  std::vector<std::string> all;
  int last_strong = -1;
  FcValue value;
  FcValueBinding binding;
  for (int id = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, id, &value, &binding) == FcResultMatch; ++id) {
    all.emplace_back(value.type == FcTypeString ? reinterpret_cast<const char*>(value.u.s) : "");
    if (binding != FcValueBindingWeak) last_strong = id;
  }
  FcPatternDestroy(pattern);
  // With no strong name at all WebKit keeps them all.
  const auto kept = last_strong < 0 ? all.end() : all.begin() + last_strong + 1;
  names.insert(names.end(), std::make_move_iterator(all.begin()), std::make_move_iterator(kept));
}

bool any_font_named(FcConfig* config, const std::vector<std::string>& names) {
  for (const FcSetName set : {FcSetSystem, FcSetApplication}) {
    const FcFontSet* fonts = FcConfigGetFonts(config, set);
    for (int index = 0; fonts && index < fonts->nfont; ++index) {
      FcChar8* font_family = nullptr;
      for (int id = 0; FcPatternGetString(fonts->fonts[index], FC_FAMILY, id, &font_family) == FcResultMatch; ++id) {
        for (const std::string& name : names) {
          if (FcStrCmpIgnoreCase(font_family, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) return true;
        }
      }
    }
  }
  return false;
}

// No installed font carries any acceptable name in any of the page's styles: then WebKit refuses
// the family whatever font fontconfig matches, and dropping it changes nothing drawn.
bool webkit_can_use(FcConfig* config, std::string_view family) {
  std::vector<std::string> names;
  for (const int weight : kWeights) {
    for (const int slant : kSlants) add_acceptable_names(config, family, weight, slant, names);
  }
  return any_font_named(config, names);
}

}  // namespace

std::span<const FontList> page_font_lists() { return kLists; }

std::string css_font_list(std::span<const FontFamily> families) {
  std::string css;
  for (const FontFamily& family : families) {
    if (!css.empty()) css += ", ";
    css += family.kind == FamilyKind::Named ? "'" + std::string(family.name) + "'" : std::string(family.name);
  }
  return css;
}

std::vector<FontFamily> usable_families(FcConfig* config, std::span<const FontFamily> families) {
  std::vector<FontFamily> usable;
  std::copy_if(families.begin(), families.end(), std::back_inserter(usable), [config](const FontFamily& family) {
    return family.kind == FamilyKind::Generic || webkit_can_use(config, family.name);
  });
  return usable;
}

// A user sheet's important declarations win over the page's own; the value is made of the
// program's constant names only.
std::string usable_font_lists_style_sheet(FcConfig* config) {
  std::string sheet = ":root {";
  for (const FontList& list : kLists) {
    sheet += " " + std::string(list.variable) + ": " + css_font_list(usable_families(config, list.families)) +
             " !important;";
  }
  return sheet + " }";
}

}  // namespace veldra::shell
