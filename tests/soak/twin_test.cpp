// One caller on two nodes at once, both making a character: one record and one maze block
// under his BBS name, whichever node writes first.
#include <gtest/gtest.h>

#include "soak/db_check.h"
#include "soak/node_driver.h"

namespace morvek::soak {
namespace {

TEST(Twin, OneCallerOnTwoNodesMakesOneCharacter) {
  Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 2);
  std::vector<CallerPlan> plans(2);
  for (int i = 0; i < 2; ++i) {
    plans[i].first = "TWIN";
    plans[i].last = "CALLER";
    plans[i].character = i == 0 ? "TWIN ONE" : "TWIN TWO";
    plans[i].keys = "\r";
    plans[i].meet_at_name = true;  // both have found no character before either makes one
    plans[i].timeout_ms = 20000;
  }
  for (const NodeResult& r : RunNodes(install, plans, install.dir() / "morvek")) {
    EXPECT_EQ(r.exit_code, 0) << r.errors;
  }
  for (const std::string& fault :
       CheckDatabase(install.dir(), {.allow_temporary_files = false, .rankings_current = false})) {
    ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace morvek::soak
