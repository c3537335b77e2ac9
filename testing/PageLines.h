// The lines a reader sees on a memo page, for tests: the heading, "Label:<tab>value" per header
// line, then the body's text (its shadow root drawn where its template stands).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "mail/HtmlText.h"
#include "mail/MailEngine.h"

namespace qm::testing {

inline std::vector<std::string> PageLines(const mail::MailDocument& document) {
  std::string page = document.html;
  for (const std::string tag :
       {"<template shadowroot=\"closed\" shadowrootmode=\"closed\">", "</template>"}) {
    if (const std::size_t at = page.find(tag); at != std::string::npos) page.erase(at, tag.size());
  }
  const std::string text = mail::HtmlToText(page);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace qm::testing
