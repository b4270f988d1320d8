/*
 * Checks which font families the page may ask for, given a fontconfig setup. usable_families
 * filters a list of families against a configuration, and usable_font_lists_style_sheet writes the
 * filtered lists as CSS variables. The tests build a small configuration in memory for each
 * situation, so the outcome does not follow the machine's own font rules. The last test compares
 * the program's unfiltered lists with the page's stylesheet.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/page_fonts.hpp"

namespace veldra::shell {

// Failures name the families.
void PrintTo(const FontFamily& family, std::ostream* out) {
  *out << (family.kind == FamilyKind::Named ? "named " : "keyword ") << family.name;
}

namespace {

// A fontconfig configuration of its own: the DejaVu fonts (the only ones on this machine kind) and
// the given rules, nothing from /etc/fonts.
struct ConfigDeleter {
  // Lets the smart pointer release the configuration through fontconfig, which allocated it.
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// `rules` is pasted in as XML elements, so it must be well formed and already escaped.
Config make_config(const std::string& rules) {
  const std::string xml = "<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                          "<cachedir>/var/cache/fontconfig</cachedir>" +
                          rules + "</fontconfig>";
  Config config(FcConfigCreate());
  // Parsing comes first because it tells the configuration which directory to scan; building the
  // font set then reads that directory. These are EXPECT checks because ASSERT returns without a
  // value, which a function with a result cannot do.
  EXPECT_TRUE(FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
  EXPECT_TRUE(FcConfigBuildFonts(config.get()));
  return config;
}

// Named families have to be backed by a font in the configuration, while generic ones are kept
// without a lookup.
constexpr FontFamily named(std::string_view name) { return {name, FamilyKind::Named}; }
constexpr FontFamily generic(std::string_view name) { return {name, FamilyKind::Generic}; }

// `asked` is the list before filtering and `usable` what must be left of it, in the same order.
struct Case {
  const char* what;
  std::string rules;
  std::vector<FontFamily> asked;
  std::vector<FontFamily> usable;
};

TEST(PageFonts, KeepsExactlyTheFamiliesWebKitCanTakeInOrder) {
  // "Menlo" aliased to DejaVu Sans Mono with the given binding attribute, before or after it.
  auto alias = [](std::string binding, std::string where) {
    // `binding` is glued straight onto the tag name, so it needs its leading space or must be
    // empty. With "" and "prefer" this gives an alias element holding the family Menlo and a
    // prefer element with DejaVu Sans Mono.
    return "<alias" + binding + "><family>Menlo</family><" + where + "><family>DejaVu Sans Mono</family></" + where +
           "></alias>";
  };
  // Menlo is not installed in any of these cases, so whether it stays depends on the alias alone:
  // the same weak alias drops it under accept and keeps it under prefer. The SF Mono rule applies
  // only from bold upwards, which shows that one matching style is enough, and Fira Code beside it
  // has no rule and goes.
  const Case cases[] = {
      {"installed families stay, in any case, and missing ones go",
       "",
       {named("Inter"), named("dejavu sans mono"), named("Segoe UI"), named("DejaVu Serif"), generic("serif")},
       {named("dejavu sans mono"), named("DejaVu Serif"), generic("serif")}},
      {"keywords stay though no rule defines them", "", {generic("system-ui"), generic("monospace")},
       {generic("system-ui"), generic("monospace")}},
      {"an alias bound as the same font makes the family usable", alias(" binding=\"same\"", "accept"),
       {named("Menlo"), generic("monospace")}, {named("Menlo"), generic("monospace")}},
      {"a weak alias after the family does not", alias("", "accept"), {named("Menlo"), generic("monospace")},
       {generic("monospace")}},
      {"a weak alias before it does, as the family itself stays strong behind it", alias("", "prefer"),
       {named("Menlo"), generic("monospace")}, {named("Menlo"), generic("monospace")}},
      {"a strong substitution in one of the page's styles keeps the family",
       "<match target=\"pattern\"><test name=\"family\"><string>SF Mono</string></test>"
       "<test name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
       "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>DejaVu Sans Mono</string></edit></match>",
       {named("SF Mono"), named("Fira Code"), generic("monospace")},
       {named("SF Mono"), generic("monospace")}},
      {"a family replaced by weak names only is judged by all of them",
       "<match target=\"pattern\"><test name=\"family\"><string>Fira Code</string></test>"
       "<edit name=\"family\" mode=\"assign_replace\" binding=\"weak\">"
       "<string>DejaVu Sans Mono</string></edit></match>",
       {named("Fira Code"), generic("monospace")}, {named("Fira Code"), generic("monospace")}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // A new configuration for each case keeps one case's rules from affecting the next.
    const Config config = make_config(test.rules);
    EXPECT_EQ(usable_families(config.get(), test.asked), test.usable);
  }
}

TEST(PageFonts, WritesTheListsAsImportantUserDeclarationsOfTheUsableFamilies) {
  const Config config = make_config("");
  // With no rules only the keywords are left in both lists. They are written without quotes, as
  // CSS would take a quoted keyword for the name of a font.
  EXPECT_EQ(usable_font_lists_style_sheet(config.get()),
            ":root { --font-sans: system-ui, sans-serif !important; --font-mono: monospace !important; }");
  const Config aliased = make_config(
      "<alias binding=\"same\"><family>Segoe UI</family><accept><family>DejaVu Sans</family></accept></alias>");
  // The alias makes Segoe UI usable, and it appears in its place ahead of the keywords; the mono
  // list does not change.
  EXPECT_EQ(usable_font_lists_style_sheet(aliased.get()),
            ":root { --font-sans: 'Segoe UI', system-ui, sans-serif !important; --font-mono: monospace !important; }");
}

// The program's copy of the lists is the stylesheet's: a family added to one only would be
// dropped from the page, or never looked up.
TEST(PageFonts, ListsAreThoseOfThePagesStylesheet) {
  std::ifstream file(VELDRA_PAGE_STYLESHEET);
  // Stops here when the file can't be opened, which would otherwise look like lists missing from
  // the stylesheet.
  ASSERT_TRUE(file) << VELDRA_PAGE_STYLESHEET;
  std::stringstream text;
  text << file.rdbuf();
  for (const FontList& list : page_font_lists()) {
    SCOPED_TRACE(std::string(list.variable));
    // The match is on exact text from the variable's name to the line's end, so spacing, quotes
    // and order in the stylesheet count too. The closing semicolon makes an extra family at the
    // end of the stylesheet's list fail as well.
    EXPECT_NE(text.str().find(std::string(list.variable) + ": " + css_font_list(list.families) + ";\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace veldra::shell
