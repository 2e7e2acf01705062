// Nodes killed with SIGKILL in the middle of a save. Each caller makes a character, walks and
// fights, and leaves (or drops the line, which saves too); his node is killed on entering its
// k-th call that changes a file, for a k drawn from the seed, so that the kills land on every
// kind of write: player records, maze copies, master mazes, maze blocks, news, mail, the log,
// the temporary file of ranking.ans and its rename. Afterwards no record file may hold a torn
// record and no text file a half-written line; once every caller has come back, the database
// is whole and the rankings match the player file.
//
// MORVEK_SOAK_SEED=<n> repeats a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "soak/db_check.h"
#include "soak/node_driver.h"

namespace morvek::soak {
namespace {

constexpr int kNodes = 12;

std::uint32_t Seed() {
  if (const char* given = std::getenv("MORVEK_SOAK_SEED")) {
    return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

CallerPlan Caller(int who) {
  CallerPlan plan;
  plan.first = "KILLED";
  plan.last = std::string(1, static_cast<char>('A' + who));
  plan.character = "VICTIM " + plan.last;
  plan.character_class = "WTM"[who % 3];
  plan.timeout_ms = 60000;
  return plan;
}

// A visit of steps and fights, then a quit and the line dropped.
CallerPlan Visit(std::mt19937& random, int who, int kill_at) {
  CallerPlan plan = Caller(who);
  const std::string walk = "2468\r\r";
  for (int i = 0; i < 30; ++i) {
    plan.keys += walk[std::uniform_int_distribution<std::size_t>(0, walk.size() - 1)(random)];
  }
  plan.keys += "QY\r\r";
  plan.hang_up = HangUp::kCloseInput;
  plan.kill_at_write = kill_at;
  return plan;
}

// The caller comes back and leaves through the menu.
CallerPlan Return(int who) {
  CallerPlan plan = Caller(who);
  plan.enter_castle = false;
  plan.keys = std::string(12, '\r');
  plan.hang_up = HangUp::kNone;
  return plan;
}

TEST(Crash, NodesKilledInTheMiddleOfASaveLeaveNoTornFile) {
  if (!KillAtWriteSupported()) GTEST_SKIP() << "needs ptrace on x86-64";
  const std::uint32_t seed = Seed();
  std::printf("crash seed %u (MORVEK_SOAK_SEED=%u repeats it)\n", seed, seed);
  std::mt19937 random(seed);
  Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, kNodes);
  const fs::path morvek = install.dir() / "morvek";

  // Distinct kill points from the first file write on, over the length of a visit (a visit
  // makes some ten to fifteen).
  std::set<int> points;
  while (points.size() < static_cast<std::size_t>(kNodes)) {
    points.insert(std::uniform_int_distribution<int>(1, 14)(random));
  }
  std::vector<CallerPlan> visits;
  int who = 0;
  for (int k : points) visits.push_back(Visit(random, who++, k));
  const std::vector<NodeResult> killed = RunNodes(install, visits, morvek);
  int kills = 0;
  for (const NodeResult& r : killed) {
    SCOPED_TRACE("node " + std::to_string(r.node) + ", killed at file write " +
                 std::to_string(visits[static_cast<std::size_t>(r.node - 1)].kill_at_write) +
                 ", seed " + std::to_string(seed));
    EXPECT_FALSE(r.hung) << r.errors;
    std::printf("node %d: kill at write %d, %s after %d file writes and %zu keys\n", r.node,
                visits[static_cast<std::size_t>(r.node - 1)].kill_at_write,
                r.signal == SIGKILL ? "killed" : "ended", r.file_writes, r.keys_sent);
    if (r.signal == SIGKILL) {
      ++kills;
    } else {
      EXPECT_EQ(r.exit_code, 0) << "made only " << r.file_writes << " file writes\n" << r.errors;
    }
  }
  EXPECT_GT(kills, kNodes / 2) << "most visits should reach their kill point";

  // Straight after the kills: whole records and whole lines, though a killed node may have
  // left a temporary file, a character without his block yet, or rankings out of date.
  for (const std::string& fault :
       CheckDatabase(install.dir(), {.allow_temporary_files = true, .rankings_current = false})) {
    if (fault.find("has no maze block") != std::string::npos) continue;
    ADD_FAILURE() << "after the kills: " << fault << " (seed " << seed << ")";
  }

  // Every caller comes back, and the first once more when all are done, so that the last
  // rankings rebuild sees every save; the database is whole again.
  std::vector<CallerPlan> returns;
  for (int i = 0; i < kNodes; ++i) returns.push_back(Return(i));
  for (const std::vector<CallerPlan>& round : {returns, std::vector<CallerPlan>{Return(0)}}) {
    for (const NodeResult& r : RunNodes(install, round, morvek)) {
      EXPECT_EQ(r.exit_code, 0) << "caller " << r.node << " coming back\n" << r.errors;
      EXPECT_FALSE(r.hung) << "caller " << r.node << " coming back";
    }
  }
  for (const std::string& fault : CheckDatabase(install.dir(), {.allow_temporary_files = true})) {
    ADD_FAILURE() << "after the callers came back: " << fault << " (seed " << seed << ")";
  }
  if (HasFailure()) {
    install.keep = true;
    std::printf("the game directory is kept: %s\n", install.dir().c_str());
  }
}

}  // namespace
}  // namespace morvek::soak
