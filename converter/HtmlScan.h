// A light scan over the tags of an HTML document, as browsers pre-scan one: comments skipped,
// attribute values quoted or not, stray '<' taken as text. Linear in the length of the text.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace qm::html {

struct TagAttribute {
  std::string_view name;
  std::string_view value;  // without its quotes
  std::size_t value_begin = 0;
};

struct Tag {
  std::string_view name;
  bool end_tag = false;
  std::size_t begin = 0;  // the '<'
  std::size_t end = 0;    // just after the '>' (or the end of the text)
  std::vector<TagAttribute> attributes;
};

// Calls visit for each tag that starts before limit, in order. visit returns where the scan
// goes on (tag.end to carry on after the tag; further to skip an element's content), or
// std::string_view::npos to stop.
void ScanTags(std::string_view html, std::size_t limit,
              const std::function<std::size_t(const Tag&)>& visit);

}  // namespace qm::html
