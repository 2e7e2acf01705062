// Twenty nodes at once on one database, each a caller typing a random but legal key stream,
// some of them dropping the line in the middle of a screen; then a second round of returning
// and new callers (one character on two nodes among them), and one caller who leaves through
// the menu. No node may crash, hang or stop on a file error, and the database must be whole
// afterwards, with every sleeping character's body on his square and no body without one.
//
// The key streams come from one seed, printed at the start; MORVEK_SOAK_SEED=<n> runs that
// seed again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "soak/db_check.h"
#include "soak/node_driver.h"

namespace morvek::soak {
namespace {

// MORVEK_SOAK_NODES=<n> runs fewer or more nodes while looking into a failure.
const int kNodes =
    std::getenv("MORVEK_SOAK_NODES") ? std::atoi(std::getenv("MORVEK_SOAK_NODES")) : 20;

std::uint32_t Seed() {
  if (const char* given = std::getenv("MORVEK_SOAK_SEED")) {
    return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

// Callers "SOAK A" ... with characters HERO A ...: round 1 makes them, round 2 brings half of
// them back and adds new ones, one of them on two nodes at once.
CallerPlan RandomCaller(std::mt19937& random, int who) {
  CallerPlan plan;
  const std::string tag = std::string(1, static_cast<char>('A' + who % 26)) +
                          (who >= 26 ? std::to_string(who / 26) : std::string());
  plan.first = "SOAK";
  plan.last = tag;
  plan.character = "HERO " + tag;
  plan.character_class = "WTM"[who % 3];
  const auto length = std::uniform_int_distribution<std::size_t>(120, 260)(random);
  plan.keys = RandomKeys(random, length, true);
  // A third hang up in the middle of the call, just after a key, while its screen is being
  // written; the others when their keys run out.
  const HangUp ways[] = {HangUp::kCloseInput, HangUp::kSignal, HangUp::kCloseOutput};
  plan.hang_up = ways[std::uniform_int_distribution<int>(0, 2)(random)];
  if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
    plan.hang_up_after = std::uniform_int_distribution<std::size_t>(1, length)(random);
    plan.hang_up_delay_us = std::uniform_int_distribution<int>(0, 1500)(random);
  }
  // Only a hung node comes near this: a call takes a few seconds even with the whole suite
  // running beside it under the sanitizers.
  plan.timeout_ms = 120000;
  return plan;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void ExpectCleanEnds(const std::vector<NodeResult>& results, const std::vector<CallerPlan>& plans,
                     std::uint32_t seed, const std::string& round) {
  std::size_t keys = 0, blows = 0, shops = 0;
  for (const NodeResult& r : results) {
    keys += r.keys_sent;
    blows += Count(r.caller, "You hit ") + Count(r.caller, "You miss the ");
    shops += Count(r.caller, "GSTORE") + Count(r.caller, "Pick the item");
  }
  std::printf("%s: %zu calls, %zu keys, %zu blows struck, %zu store screens\n", round.c_str(),
              results.size(), keys, blows, shops);
  for (const NodeResult& r : results) {
    const CallerPlan& plan = plans[static_cast<std::size_t>(r.node - 1)];
    SCOPED_TRACE(round + ", node " + std::to_string(r.node) + ", seed " + std::to_string(seed) +
                 ", hang-up " + std::to_string(static_cast<int>(plan.hang_up)) + " after key " +
                 std::to_string(std::min(plan.hang_up_after, plan.keys.size())));
    EXPECT_FALSE(r.hung) << "still running at the time-out after " << r.keys_sent
                         << " keys; the caller saw last:\n"
                         << r.caller.substr(r.caller.size() > 1500 ? r.caller.size() - 1500 : 0);
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.errors;
    EXPECT_EQ(r.exit_code, 0) << r.errors;
  }
}

TEST(Soak, TwentyNodesOnOneDatabaseLeaveItWhole) {
  const std::uint32_t seed = Seed();
  std::printf("soak seed %u (MORVEK_SOAK_SEED=%u repeats it)\n", seed, seed);
  std::mt19937 random(seed);
  Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, kNodes);
  const fs::path morvek = install.dir() / "morvek";

  std::vector<CallerPlan> first;
  for (int i = 0; i < kNodes; ++i) first.push_back(RandomCaller(random, i));
  ExpectCleanEnds(RunNodes(install, first, morvek), first, seed, "round 1");

  std::vector<CallerPlan> second;
  for (int i = 0; i < kNodes; ++i) second.push_back(RandomCaller(random, i % 2 ? i : kNodes + i));
  // The last two nodes: one new caller on both at once; and a returning caller (node 2's)
  // on a second node too, one character on two nodes.
  second.back() = RandomCaller(random, kNodes + kNodes - 2);
  if (kNodes >= 6) second[static_cast<std::size_t>(kNodes) - 3] = RandomCaller(random, 1);
  ExpectCleanEnds(RunNodes(install, second, morvek), second, seed, "round 2");

  // One caller with a character leaves through the menu, which rebuilds the rankings from
  // the player file as it now stands.
  const std::vector<std::string> owners = CharacterOwners(install.dir());
  ASSERT_FALSE(owners.empty()) << "no caller made a character; seed " << seed;
  CallerPlan last;
  last.first = owners.front().substr(0, owners.front().find(' '));
  last.last = owners.front().substr(owners.front().find(' ') + 1);
  last.enter_castle = false;
  last.keys = std::string(12, '\r');
  last.hang_up = HangUp::kNone;
  last.timeout_ms = 30000;
  const std::vector<NodeResult> final_call = RunNodes(install, {last}, morvek);
  ExpectCleanEnds(final_call, {last}, seed, "the last caller");
  EXPECT_NE(final_call[0].caller.find("Regenerating Statistics"), std::string::npos)
      << final_call[0].caller;

  for (const std::string& fault :
       CheckDatabase(install.dir(), {.bodies_match_sleepers = true})) {
    ADD_FAILURE() << fault << " (seed " << seed << ")";
  }
  if (HasFailure()) {
    install.keep = true;
    std::printf("the game directory is kept: %s\n", install.dir().c_str());
  }
}

}  // namespace
}  // namespace morvek::soak
