/*
 * Pins down how text and file paths are made fit for an HTML page: escaping of markup characters,
 * and relative links between a folder and a file.
 */
#include "report/html_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, MarkupAndQuotesShowAsWritten) {
  EXPECT_EQ(HtmlEscaped("<b>O'Neil & S\xC3\xB6hne\""), "&lt;b&gt;O&#39;Neil &amp; S\xC3\xB6hne&quot;");
  EXPECT_EQ(HtmlEscaped("plain"), "plain");
  // Bytes that are no UTF-8 cannot break the page's text.
  EXPECT_EQ(HtmlEscaped("M\xFCller"), "M\xEF\xBF\xBDller");
}

// The first path is the folder the link starts from. From /a/b/c to /x y nothing is shared, so
// three steps climb to the root; # becomes %23, as it would otherwise start a fragment.
TEST(HtmlText, RelativeLinksClimbAndEncode) {
  struct {
    const char* from;
    const char* to;
    const char* href;
  } cases[] = {
      {"/data/report", "/data/out/a.dcm", "../out/a.dcm"},
      {"/data/report", "/data/report/thumbs/x.jpg", "thumbs/x.jpg"},
      {"/a/b/c", "/x y/#1 M\xC3\xBCller.dcm", "../../../x%20y/%231%20M%C3%BCller.dcm"},
      {"/data/report/", "/data//out/./b.dcm", "../out/b.dcm"},
  };
  for (const auto& item : cases) EXPECT_EQ(RelativeHref(item.from, item.to), item.href) << item.from << " " << item.to;
}

}  // namespace
