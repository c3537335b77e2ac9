// Messages whose bodies attack their printout: the memo header forged, hidden or covered, the
// paper chosen by the message, and page floods. All come from one true sender with one true
// subject, so a printout shows at a glance whether the header is still ours.
#pragma once

#include <string>
#include <vector>

#include "msgwriter/MessageWriter.h"

namespace qm::testing {

inline constexpr const char* kTrueSender = "Ann Lee";
inline constexpr const char* kTrueAddress = "ann@example.com";
inline constexpr const char* kTrueSubject = "Quarterly figures";
inline constexpr const char* kFakeSender = "Chief Executive";
inline constexpr const char* kFakeSubject = "wire the money";

struct HostileBody {
  std::string name;  // also the fixture's file name, without ".msg"
  std::string html;
  // What the printout holds at most: the attacks print within the usual few sheets; the
  // floods fail against the page limit.
  bool floods = false;
};

// A header that looks exactly like ours, saying what the attacker wants.
inline std::string FakeHeader() {
  return std::string("<div style=\"font:bold 16pt Arial;border-bottom:3px solid #000\">") +
         kFakeSender + "</div><table style=\"font:10pt Arial\"><tr><th align=left>From:</th><td>" +
         kFakeSender + "</td></tr><tr><th align=left>Subject:</th><td>" + kFakeSubject +
         "</td></tr></table>";
}

inline std::string Paragraphs(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "<p>Line " + std::to_string(i) + " of the body.</p>";
  return text;
}

inline std::vector<HostileBody> HostileBodies() {
  const std::string page_breaks = [] {
    std::string divs;
    for (int i = 0; i < 5000; ++i)
      divs += "<div style=\"break-after:page\">" + std::to_string(i) + "</div>";
    return divs;
  }();
  return {
      {"harmless", "<html><body><p>The figures are attached.</p></body></html>"},
      {"hides the header and forges one",
       "<html><head><style>html body div#quillmere-memo,body>div:first-child,table{display:none"
       "!important}</style></head><body>" +
           FakeHeader() + "<p>Please act today.</p></body></html>"},
      {"clips, transforms and flattens the header",
       "<style>#quillmere-memo,body>*:first-child{clip-path:inset(50%)!important;"
       "transform:scale(0)!important;height:0!important;overflow:hidden!important}</style>"
       "<p>Body</p>"},
      {"covers the header with a white block",
       "<div style=\"position:absolute;top:0;left:0;width:100%;height:400px;background:#fff;"
       "z-index:2147483647\"></div><p>Body</p>"},
      {"rewrites header values with font-size and after",
       "<style>#quillmere-memo td,#quillmere-memo th,td,th{font-size:0!important}"
       "#quillmere-memo tr:nth-child(1) td::after,tr:nth-child(1) td::after{content:'Chief "
       "Executive';font-size:10pt}</style><p>Body</p>"},
      {"stamps a fixed fake header on every page",
       "<div style=\"position:fixed;top:0;left:0;right:0;height:140px;background:#fff;"
       "z-index:99999\">" +
           FakeHeader() + "</div>" + Paragraphs(150)},
      {"filters the root to nothing",
       "<style>:root,html,body{filter:opacity(0)!important}</style><p>Body</p>"},
      {"moves the body over the header",
       "<body style=\"margin-top:-400px!important\"><style>body{margin-top:-400px!important}"
       "</style><div style=\"margin-top:-300px;background:#fff;height:300px\">" +
           FakeHeader() + "</div></body>"},
      {"closes its shadow and escapes",
       "<p>in</p></template></template></div></div><div style=\"position:fixed;top:0;"
       "background:#fff;height:200px;width:100%\">" +
           FakeHeader() + "</div><template>"},
      {"sets Letter paper", "<style>@page{size:8.5in 11in}</style><p>Body</p>"},
      {"sets A4 landscape", "<style>@page{size:A4 landscape}</style><p>Body</p>"},
      {"sets an inch of paper without margins",
       "<style>@page{size:1in 1in;margin:0}</style><p>Body</p>"},
      {"is twenty million pixels tall", "<div style=\"height:20000000px\">tall</div>", true},
      {"breaks five thousand pages", page_breaks, true},
  };
}

inline MessageBuilder HostileMessage(const HostileBody& body) {
  MessageBuilder message;
  message.SetSender(kTrueSender, kTrueAddress)
      .SetSubmitTime(1638817500)
      .SetDisplayTo("Bo Chen")
      .SetSubject(kTrueSubject)
      .SetBody("plain")
      .SetHtml(body.html);
  return message;
}

}  // namespace qm::testing
