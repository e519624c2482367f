/*
 * Checks which texts TXmlDocument accepts and what can be read back through SelectSingleNode,
 * GetNamedItem and Text. Two helpers carry the short cases: one reports only whether a text loads,
 * the other loads a text, follows a path and returns the text of one attribute. Both build a new
 * document on every call, so cases share no state. Tests that look at several paths, or at a
 * document after a failed load, hold their own. Document types and entity declarations are
 * expected to fail at load, before any node can be selected.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/code_page.h"
#include "platform/xml_dom.h"
#include "support/test_support.h"

namespace {

bool Loads(const std::u16string& text) {
  TXmlDocument document;
  return document.LoadXML(text);
}

// The two placeholder texts tell a missing node from a missing attribute in a failed comparison,
// and keep both apart from an attribute that is present but empty. A failed load is only recorded,
// because the ASSERT macros need a function returning void.
std::u16string AttributeText(const std::u16string& xml, const std::string& path, const std::string& name) {
  TXmlDocument document;
  EXPECT_TRUE(document.LoadXML(xml));
  auto node = document.SelectSingleNode(path);
  if (!node) return u"<no node>";
  auto attribute = GetNamedItem(*node, name);
  if (!attribute) return u"<no attribute>";
  return Text(*attribute);
}

TEST(XmlDom, DocumentElementNamedXmlLoadsAndIsSelected) {
  TXmlDocument document;
  // One attribute is in double quotes and one in single quotes. Both must read the same.
  ASSERT_TRUE(document.LoadXML(u"<XML><VAUN><EXESIN Type=\"0\" OutputFile='a.dcm'/></VAUN></XML>"));
  auto node = document.SelectSingleNode("/XML/VAUN/EXESIN");
  ASSERT_TRUE(node);
  auto type = GetNamedItem(*node, "Type");
  ASSERT_TRUE(type);
  EXPECT_EQ(Text(*type), u"0");
  EXPECT_EQ(Text(*GetNamedItem(*node, "OutputFile")), u"a.dcm");
  // Attribute names are matched by case: "Type" exists, "type" does not.
  EXPECT_FALSE(GetNamedItem(*node, "type"));
  EXPECT_FALSE(GetNamedItem(*node, "ESFileName"));
}

TEST(XmlDom, PathsAreAbsoluteAndExact) {
  TXmlDocument document;
  ASSERT_TRUE(document.LoadXML(u"<XML><VAUN><EXESIN/></VAUN></XML>"));
  EXPECT_TRUE(document.SelectSingleNode("/XML"));
  EXPECT_TRUE(document.SelectSingleNode("/XML/VAUN"));
  EXPECT_FALSE(document.SelectSingleNode("/xml/VAUN/EXESIN"));
  EXPECT_FALSE(document.SelectSingleNode("/VAUN/EXESIN"));
  // Without the leading slash nothing is found, and the double slash below is no search through
  // descendants. A trailing slash fails as well, although the element before it exists.
  EXPECT_FALSE(document.SelectSingleNode("XML/VAUN/EXESIN"));
  EXPECT_FALSE(document.SelectSingleNode("/XML//EXESIN"));
  EXPECT_FALSE(document.SelectSingleNode("/XML/VAUN/EXESIN/"));
  EXPECT_FALSE(document.SelectSingleNode("/XML/VAUN/EXESIN/More"));
}

TEST(XmlDom, FirstMatchInDocumentOrderCounts) {
  // The first VAUN has no EXESIN, so the search must go on to the next VAUN instead of giving up
  // at the first matching parent. Of the three candidates n='1' comes first in the text.
  std::u16string xml =
      u"<XML><VAUN/><VAUN><Other/><EXESIN n='1'/><EXESIN n='2'/></VAUN><VAUN><EXESIN n='3'/></VAUN></XML>";
  EXPECT_EQ(AttributeText(xml, "/XML/VAUN/EXESIN", "n"), u"1");
}

TEST(XmlDom, ReferencesAreResolved) {
  // After the five predefined entities come decimal 65, which is 'A', and hexadecimal 42, which is
  // 'B'. The last reference lies above U+FFFF and must become a surrogate pair in UTF-16.
  std::u16string xml = u"<XML a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;\"/>";
  EXPECT_EQ(AttributeText(xml, "/XML", "a"), u"&<>\"'AB\U0001F600");
}

TEST(XmlDom, WhitespaceInAttributesIsNormalisedButReferencesAreKept) {
  // The literal tab becomes one space, and CR LF counts as a single line end, so it gives one
  // space and not two. The same characters written as references stay what they are.
  EXPECT_EQ(AttributeText(u"<XML a='x\ty\r\nz'/>", "/XML", "a"), u"x y z");
  EXPECT_EQ(AttributeText(u"<XML a='x&#9;y&#10;'/>", "/XML", "a"), u"x\ty\n");
}

TEST(XmlDom, NonAsciiTextSurvivesTheDom) {
  EXPECT_EQ(AttributeText(u"<XML a='Яна 王 \U0001F600'/>", "/XML", "a"), u"Яна 王 \U0001F600");
}

TEST(XmlDom, WellFormedVariantsLoad) {
  // Covers a declaration, a byte order mark, blanks around the root, a space inside the end tag,
  // comments outside the root, and CDATA whose content would be malformed as plain markup.
  const std::u16string accepted[] = {
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><XML/>",
      u"\uFEFF<XML/>",
      u"<XML/>  \r\n\t",
      u"\r\n<XML></XML >",
      u"<!-- before --><XML><!-- inside --></XML><!-- after -->",
      u"<XML><?target data?></XML>",
      u"<XML><![CDATA[<&&foo;>]]></XML>",
      u"<XML>text &amp; more &#x263A;</XML>",
      u"<XML a='\"' b=\"'\"/>",
  };
  for (const auto& text : accepted) EXPECT_TRUE(Loads(text)) << Utf16ToUtf8(text);
}

TEST(XmlDom, MalformedTextIsRefused) {
  std::u16string withNul = u"<XML>";
  // The NUL is appended as a character because a string built from a literal would end at it.
  withNul += char16_t(0);
  withNul += u"</XML>";
  std::u16string withLoneSurrogate = u"<XML a='";
  // A high surrogate with no low one after it is not a character, so the text is not valid UTF-16.
  withLoneSurrogate += char16_t(0xD800);
  withLoneSurrogate += u"'/>";
  // The cases run from missing, unclosed or repeated roots, through attribute syntax and
  // references, to misplaced declarations. The reference with twenty nines exceeds 64 bits, so a
  // parser that let the number wrap could take it for a valid character. "&#X41;" fails because
  // the x must be lower case.
  const std::u16string refused[] = {
      u"",
      u"   ",
      u"text only",
      u"<XML>",
      u"<XML><VAUN></XML>",
      u"<XML></VAUN>",
      u"<XML/><XML/>",
      u"<XML/><Other/>",
      u"<XML/>trailing text",
      u"leading text<XML/>",
      u"<XML/>&amp;",
      u"<XML/><![CDATA[x]]>",
      u"<XML/></XML>",
      u"<XML a=1/>",
      u"<XML a='1'b='2'/>",
      u"<XML a='1' a='2'/>",
      u"<XML a='<'/>",
      u"<XML a='&foo;'/>",
      u"<XML>&foo;</XML>",
      u"<XML a='&amp'/>",
      u"<XML a='& x'/>",
      u"<XML a='&#0;'/>",
      u"<XML a='&#xD800;'/>",
      u"<XML a='&#x110000;'/>",
      u"<XML a='&#99999999999999999999;'/>",
      u"<XML a='&#X41;'/>",
      u"<XML a='&#;'/>",
      u"<XML>\x01</XML>",
      u"<XML a='\uFFFF'/>",
      withNul,
      withLoneSurrogate,
      u" <?xml version=\"1.0\"?><XML/>",
      u"<XML/><?xml version=\"1.0\"?>",
      u"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><XML/>",
      u"<1XML/>",
  };
  for (const auto& text : refused) EXPECT_FALSE(Loads(text)) << Utf16ToUtf8(text);
}

TEST(XmlDom, FailedLoadLeavesAnEmptyDocument) {
  TXmlDocument document;
  ASSERT_TRUE(document.LoadXML(u"<XML><VAUN/></XML>"));
  ASSERT_TRUE(document.SelectSingleNode("/XML/VAUN"));
  // The second load goes into a document that already holds a tree. Its failure must drop that
  // tree, or a caller could go on reading values from the earlier text.
  EXPECT_FALSE(document.LoadXML(u"<XML><VAUN></XML>"));
  EXPECT_FALSE(document.SelectSingleNode("/XML"));
  EXPECT_FALSE(document.SelectSingleNode("/XML/VAUN"));
}

TEST(XmlDom, BillionLaughsDoesNotExpand) {
  std::u16string xml = u"<?xml version=\"1.0\"?><!DOCTYPE XML [<!ENTITY lol \"lol\">";
  xml += u"<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
  // Each level names the one before it ten times, so lol1 stands for 10 copies of "lol" and lol9
  // for 10^9 copies, about three billion characters.
  for (int level = 2; level <= 9; ++level) {
    std::u16string previous = u"&lol" + Utf8ToUtf16(std::to_string(level - 1)) + u";";
    xml += u"<!ENTITY lol" + Utf8ToUtf16(std::to_string(level)) + u" \"";
    for (int copy = 0; copy < 10; ++copy) xml += previous;
    xml += u"\">";
  }
  xml += u"]><XML a=\"&lol9;\">&lol9;</XML>";
  auto start = std::chrono::steady_clock::now();
  TXmlDocument document;
  EXPECT_FALSE(document.LoadXML(xml));
  // The time limit shows that the text is refused without the entities being expanded first.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(document.SelectSingleNode("/XML"));
}

TEST(XmlDom, ExternalEntitiesAndDtdsAreNeverRead) {
  testing_support::TempDir folder;
  std::string secretPath = (folder / "secret.txt").string();
  // The file really exists and can be read, so a refusal cannot come from a path that leads
  // nowhere.
  testing_support::WriteFileText(secretPath, "SECRET");
  std::u16string path = Utf8ToUtf16(secretPath);
  // An external entity is given as a file URL and as a bare path, then the path serves as external
  // subset and as parameter entity.
  const std::u16string documents[] = {
      u"<!DOCTYPE XML [<!ENTITY x SYSTEM \"file://" + path + u"\">]><XML a=\"&x;\">&x;</XML>",
      u"<!DOCTYPE XML [<!ENTITY x SYSTEM \"" + path + u"\">]><XML a=\"&x;\"/>",
      u"<!DOCTYPE XML SYSTEM \"" + path + u"\"><XML a=\"&x;\"/>",
      u"<!DOCTYPE XML [<!ENTITY % p SYSTEM \"" + path + u"\"> %p;]><XML/>",
      // A declaration alone is refused too: no document type is ever processed.
      u"<!DOCTYPE XML><XML/>",
  };
  for (const auto& xml : documents) {
    TXmlDocument document;
    EXPECT_FALSE(document.LoadXML(xml)) << Utf16ToUtf8(xml);
  }
  // An entity that is used without any declaration stays an error, not text.
  EXPECT_FALSE(Loads(u"<XML a=\"&x;\"/>"));
}

TEST(XmlDom, DeepNestingLoadsWithoutExhaustingTheStack) {
  // With one stack frame per level, 100000 levels could overflow the stack. This covers parsing
  // and also the destruction of the tree when the test ends.
  const int depth = 100000;
  std::u16string xml;
  for (int level = 0; level < depth; ++level) xml += level == 0 ? u"<XML>" : u"<a>";
  for (int level = depth - 1; level >= 0; --level) xml += level == 0 ? u"</XML>" : u"</a>";
  TXmlDocument document;
  EXPECT_TRUE(document.LoadXML(xml));
  EXPECT_TRUE(document.SelectSingleNode("/XML/a/a/a"));
  EXPECT_FALSE(document.SelectSingleNode("/XML/b"));
}

}  // namespace
