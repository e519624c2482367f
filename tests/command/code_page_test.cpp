#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/code_page.h"

namespace {

TEST(CodePage, Utf8RoundTripKeepsEveryCharacter) {
  std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE7\x8E\x8B \xF0\x9F\x98\x80!";
  std::u16string wide = WidenFromAnsi(text);
  EXPECT_EQ(wide, u"Grüße 王 \U0001F600!");
  EXPECT_EQ(NarrowToAnsi(wide), text);
}

struct TInvalidUtf8Case {
  std::string bytes;
  std::u16string expected;
};

TEST(CodePage, InvalidUtf8BytesBecomeReplacementCharacters) {
  const TInvalidUtf8Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"a\xE7\x8E", u"a\uFFFD"},                    // cut off by the end
      {"\xE7\x8E" "b", u"\uFFFDb"},                 // cut off by an ASCII byte, which is kept
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\x80\x80", u"\uFFFD\uFFFD"},                // lone continuation bytes
  };
  for (const auto& test : cases) EXPECT_EQ(Utf8ToUtf16(test.bytes), test.expected) << test.bytes;
}

// Windows-1252 text keeps its letters whether the code page is Windows-1252 or
// UTF-8 (the test's C locale counts as UTF-8); under UTF-8, valid sequences stay
// UTF-8 and only the bytes that are no valid UTF-8 are read as Windows-1252.
TEST(CodePage, BrokenUtf8IsReadAsWindows1252) {
  if (AnsiCodePageName() != "UTF-8" && AnsiCodePageName() != "CP1252") GTEST_SKIP() << AnsiCodePageName();
  EXPECT_EQ(WidenFromAnsiOrWindows1252("M\xFCller"), u"M\u00FCller");
  EXPECT_EQ(WidenFromAnsiOrWindows1252("\x80 \x9F"), u"\u20AC \u0178");
  if (AnsiCodePageName() != "UTF-8") return;
  const TInvalidUtf8Case cases[] = {
      {"\x81", u"\u0081"},                             // unassigned in Windows-1252
      {"Zo\xEB \xC3\xBC", u"Zo\u00EB \u00FC"},       // one text mixing both
      {"\xE7\x8E" "b", u"\u00E7\u017Db"},            // a cut sequence: every byte read again
      {"\xC0\xAF", u"\u00C0\u00AF"},                 // overlong
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
  };
  for (const auto& test : cases) EXPECT_EQ(WidenFromAnsiOrWindows1252(test.bytes), test.expected) << test.bytes;
  EXPECT_EQ(Utf8ToUtf16("M\xFCller"), u"M\uFFFDller");
}

TEST(CodePage, LoneSurrogatesNarrowToQuestionMark) {
  std::u16string text = u"a";
  text += char16_t(0xD800);
  text += u"b";
  text += char16_t(0xDC00);
  EXPECT_EQ(NarrowToAnsi(text), "a?b?");
  EXPECT_EQ(NarrowToCodePage(text, "CP1251"), "a?b?");
  EXPECT_EQ(Utf16ToUtf8(text), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(CodePage, SingleByteCodePageConvertsBothWays) {
  EXPECT_EQ(WidenFromCodePage("\xDF\xED\xE0", "CP1251"), u"Яна");
  EXPECT_EQ(NarrowToCodePage(u"Яна", "CP1251"), "\xDF\xED\xE0");
  EXPECT_EQ(WidenFromCodePage("caf\xE9", "ISO-8859-1"), u"café");
}

TEST(CodePage, MissingCharactersNarrowToOneQuestionMarkEach) {
  EXPECT_EQ(NarrowToCodePage(u"Яна王", "CP1251"), "\xDF\xED\xE0?");
  EXPECT_EQ(NarrowToCodePage(u"x€y", "ISO-8859-1"), "x?y");
  // A character outside the basic plane is one character, so one "?".
  EXPECT_EQ(NarrowToCodePage(u"a\U0001F600b", "CP1251"), "a?b");
}

TEST(CodePage, UndefinedBytesOfTheCodePageBecomeReplacementCharacters) {
  EXPECT_EQ(WidenFromCodePage("a\x81" "b", "CP1252"), u"a\uFFFDb");
  EXPECT_EQ(WidenFromCodePage("a\x81", "GBK"), u"a\uFFFD");  // lead byte at the end
}

TEST(CodePage, DoubleByteCodePageTakesTwoBytesACharacter) {
  std::string narrow = NarrowToCodePage(u"王秀英", "GBK");
  EXPECT_EQ(narrow.size(), 6u);
  EXPECT_EQ(WidenFromCodePage(narrow, "GBK"), u"王秀英");
}

TEST(CodePage, LongTextsConvertWhole) {
  std::u16string wide;
  for (int index = 0; index < 5000; ++index) wide += (index % 3 == 0) ? u"Я" : (index % 3 == 1 ? u"x" : u"王");
  std::string narrow = NarrowToCodePage(wide, "CP1251");
  ASSERT_EQ(narrow.size(), 5000u);
  EXPECT_EQ(narrow.substr(0, 3), "\xDFx?");
  std::string utf8 = NarrowToAnsi(wide);
  EXPECT_EQ(WidenFromAnsi(utf8), wide);
  std::u16string back = WidenFromCodePage(narrow, "CP1251");
  ASSERT_EQ(back.size(), 5000u);
  EXPECT_EQ(back.substr(0, 3), u"Яx?");
}

TEST(CodePage, UnknownCodePageIsTreatedAsUtf8) {
  EXPECT_EQ(WidenFromCodePage("\xC3\xA9", "NO-SUCH-CODE-PAGE"), u"é");
  EXPECT_EQ(NarrowToCodePage(u"é", "NO-SUCH-CODE-PAGE"), "\xC3\xA9");
}

}  // namespace

namespace {

struct TExactCase {
  std::string codePage;
  std::string utf8;
  std::optional<std::string> expected;  // none: the code page lacks a character
};

TEST(CodePage, Utf8TextGoesIntoACodePageOnlyWhenEveryCharacterIsThere) {
  const TExactCase cases[] = {
      {"ISO-8859-1", "M\xC3\xBCller^Zo\xC3\xAB", std::string("M\xFCller^Zo\xEB")},
      {"CP1252", "\xE2\x82\xAC 5", std::string("\x80 5")},                         // the euro sign is there
      {"ISO-8859-1", "\xE2\x82\xAC 5", std::nullopt},                                // but not in Latin-1
      {"CP1252", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", std::nullopt},         // Greek
      {"CP1252", "\xC4\x80", std::nullopt},                  // A with macron: no plain A stands in for it
      {"CP1252", "a?b", std::string("a?b")},                 // a question mark of its own is kept
      {"ISO-8859-1", "a\xFF" "b", std::nullopt},             // broken UTF-8 is no text of any code page
      {"ISO-8859-1", "", std::string("")},
      {"UTF-8", "\xCE\xA9 a\xFF", std::string("\xCE\xA9 a\xFF")},  // UTF-8 takes the text as it is
      {"GBK", "\xE7\x8E\x8B", std::string("\xCD\xF5")},
  };
  for (const TExactCase& row : cases)
    EXPECT_EQ(Utf8ToCodePageExactly(row.utf8, row.codePage), row.expected) << row.codePage << " [" << row.utf8 << "]";
}

TEST(CodePage, ValidUtf8IsRecognised) {
  for (const std::string valid : {"", "plain", "M\xC3\xBCller", "\xE7\x8E\x8B", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"})
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  for (const std::string broken : {"M\xFCller", "\xC0\xAF", "\xED\xA0\x80", "\xE7\x8E", "\x80"})
    EXPECT_FALSE(IsValidUtf8(broken)) << broken;
}

}  // namespace
