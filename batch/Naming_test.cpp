// Naming the list's PDFs before anything prints: the PDF writer's name rule, " (2)" for a name
// used again in the run, and no PDF outside its folder.
#include <gtest/gtest.h>

#include "batch/Naming.h"

namespace qm::batch {
namespace {

using Paths = std::vector<std::string>;
const LocalDateTime kNow{2024, 5, 17, 9, 8, 7};

Paths PdfsOf(const std::vector<Destination>& destinations) {
  Paths pdfs;
  for (const Destination& d : destinations)
    pdfs.push_back(d.pdf.empty() ? "error: " + d.error : d.pdf);
  return pdfs;
}

TEST(Naming, NamesInListOrderAndNeverReusesAPath) {
  const Paths messages = {
      "/in/a/Report.msg",    "/in/b/Report.msg",      "/in/Report (2).msg", "/in/c/Report.msg",
      "/in/Re: <draft>.msg", "/in/Re  draft.msg",     "/in/'#'.msg",        "/in/x.y/README",
      "/in/.hidden.msg",     "/in/line\nbreak\r.msg",
  };
  EXPECT_EQ(PdfsOf(DecideDestinations(messages, std::string("/out"), '/', kNow)),
            (Paths{
                "/out/Report.pdf",
                "/out/Report (2).pdf",
                "/out/Report (2) (2).pdf",  // its own name was taken by the clash before it
                "/out/Report (3).pdf",
                "/out/Re   draft.pdf",  // ": " and "<", ">" become spaces; the ends are trimmed
                "/out/Re  draft.pdf",
                "/out/PrintOut202405170908077.pdf",  // nothing left: the fallback, position 7
                "/out/README.pdf",                   // the file's own name, not its folder's
                "/out/.hidden.pdf",
                "/out/linebreak.pdf",
            }));
}

TEST(Naming, TitlesWithoutAFolderAndTheJoinedName) {
  const std::vector<Destination> titles =
      DecideDestinations({"/in/a.msg", "/in/a.msg"}, std::nullopt, '/', kNow);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].title, "a");
  EXPECT_EQ(titles[1].pdf, "");
  EXPECT_EQ(JoinedDestination(std::string("/"), '/', kNow).pdf, "/JoinedMSG.pdf");
  EXPECT_EQ(JoinedDestination(std::string("/out"), '/', kNow).pdf, "/out/JoinedMSG.pdf");
}

TEST(Naming, AFolderTooLongForTheNameRuleGivesNoPdf) {
  // Folder and name are cut to 251 characters together: the name must not be cut away, nor
  // the PDF land beside its folder.
  const std::string long_folder = "/" + std::string(249, 'f');
  const std::vector<Destination> d = DecideDestinations({"/in/a.msg"}, long_folder, '/', kNow);
  EXPECT_EQ(d[0].pdf, "");
  EXPECT_NE(d[0].error.find("no room"), std::string::npos);
  const std::string fits = "/" + std::string(200, 'f');
  EXPECT_EQ(DecideDestinations({"/in/a.msg"}, fits, '/', kNow)[0].pdf, fits + "/a.pdf");
}

}  // namespace
}  // namespace qm::batch
