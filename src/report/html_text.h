// Text put into the report's HTML: escaped so that any name or path shows as
// written and never becomes markup, and links that survive any file name.
#pragma once

#include <string>
#include <string_view>

// For element text and quoted attribute values: & < > " ' become references.
// Bytes that are not valid UTF-8 become U+FFFD, so a page is always valid text.
std::string HtmlEscaped(std::string_view text);

// A relative link from the folder `from` to the file `to` (both absolute, "/"
// or the platform's delimiter), each segment percent-encoded; an absolute
// file URL when the two share no root.
std::string RelativeHref(const std::string& from, const std::string& to);
