// Fights with the built program and the default content: a caller who walks to and fro beside
// the store and fights the monsters he meets, day after day, until he has seen one kill and
// one death; the next time he enters, the news tells of his death.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"
#include "support/caller_screen.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvek::testing::Plain;

struct Room {
  int x, y;
  bool operator==(const Room&) const = default;
};

// The caller, a warrior: answers whatever the game asks last, and walks store -> a -> b -> a
// -> b ... meeting monsters, until he has taken `max_steps` steps or has died.
class Walker {
 public:
  Walker(Room store, Room a, Room b, Room start, int max_steps)
      : store_(store), a_(a), b_(b), at_(start), max_steps_(max_steps) {}

  // The keys to type for `fresh`, the text sent since the last answer; none while the game
  // may still be writing (`quiet` says that nothing has come for a while).
  std::optional<std::string> Answer(const std::string& fresh, bool quiet) {
    struct Token {
      const char* text;
      int what;
    };
    enum { kMenu, kName, kConfirm, kClass, kEnter, kMonster, kLevel, kSure, kRankings };
    static constexpr Token kTokens[] = {
        {"Compiled Janurary 29, 1996", kMenu},
        {"Character Name", kName},
        {"is that you who enters?", kConfirm},
        {"impress the babes.", kClass},
        {"[ENTER]", kEnter},
        {"ENTER", kEnter},
        {"un [A] : ", kMonster},
        {"What is thy wish, master : ", kLevel},
        {"Are you sure (Y/n) : ", kSure},
        {"Player Rankings (Y/n) :", kRankings},
    };
    std::string text = fresh;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
      text.pop_back();
    }
    // The token that ends last; of two that end together, the longer.
    const Token* last = nullptr;
    std::size_t last_end = 0;
    for (const Token& t : kTokens) {
      std::string token = t.text;
      while (token.back() == ' ') token.pop_back();
      const std::size_t at = fresh.rfind(token);
      if (at == std::string::npos) continue;
      const std::size_t end = at + token.size();
      if (last == nullptr || end > last_end ||
          (end == last_end && token.size() > std::string(last->text).size())) {
        last = &t;
        last_end = end;
      }
    }
    if (last == nullptr) return std::nullopt;
    // A prompt at the very end is waiting for its answer; anything else only once the
    // game has fallen silent.
    if (!quiet && last_end != text.size()) return std::nullopt;

    Look(fresh);
    switch (last->what) {
      case kMenu:
        return "p";
      case kName:
        return "merlin\r";
      case kConfirm:
        return "\r";
      case kClass:
        return "w";
      case kEnter:
        return "\r";
      case kMonster:
        return Fights(text) ? "A" : "R";
      case kSure:
        return "y";
      case kRankings:
        return "n";
      default:
        break;
    }
    if (fresh.find("[COMBAT] What is thy wish") != std::string::npos) return "c";
    if (dead_ || steps_ >= max_steps_) return "q";
    const Room to = at_ == a_ ? b_ : a_;
    const char key = to.y < at_.y ? '8' : to.y > at_.y ? '2' : to.x < at_.x ? '4' : '6';
    at_ = to;
    ++steps_;
    return std::string(1, key);
  }

  // Until his first kill he runs from the stronger monsters; after it he takes on all.
  bool Fights(const std::string& prompt) const {
    const std::string seen = "hp)  <A>ttack or <R>un [A] :";
    if (kills_ > 0 || prompt.size() < seen.size() ||
        prompt.compare(prompt.size() - seen.size(), seen.size(), seen) != 0) {
      return true;
    }
    const std::size_t open = prompt.rfind('(');
    return open == std::string::npos || std::stoi(prompt.substr(open + 1)) <= 15;
  }

  int kills() const { return kills_; }
  bool dead() const { return dead_; }
  const std::string& killer() const { return killer_; }

 private:
  void Look(const std::string& fresh) {
    for (std::size_t at = fresh.find("Searching you find "); at != std::string::npos;
         at = fresh.find("Searching you find ", at + 1)) {
      ++kills_;
    }
    const std::string slain = "You have been SLAUGHTED by ";
    const std::size_t at = fresh.find(slain);
    if (at != std::string::npos && !dead_) {
      dead_ = true;
      killer_ = fresh.substr(at + slain.size(), fresh.find('\r', at) - at - slain.size());
      at_ = store_;
    }
  }

  Room store_, a_, b_, at_;
  int max_steps_;
  int steps_ = 0;
  int kills_ = 0;
  bool dead_ = false;
  std::string killer_;
};

// The built program in `dir` as a BBS starts it, the caller on pipes, answered by `caller`.
// Returns everything sent to the caller; fails the test when it does not end in time.
std::string Call(const GameDir& dir, Walker& caller, int timeout_ms = 20000) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string program = std::string(MORVEK_BIN_DIR) + "/morvek";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string sent, fresh;
  bool open_out = true;
  auto last_byte = Clock::now();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (open_out) {
    pollfd fd = {out[0], POLLIN, 0};
    poll(&fd, 1, 5);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) {
        sent.append(buffer, static_cast<std::size_t>(n));
        fresh.append(buffer, static_cast<std::size_t>(n));
        last_byte = Clock::now();
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) open_out = false;
      break;
    }
    const bool quiet = Clock::now() - last_byte > std::chrono::milliseconds(100);
    if (!fresh.empty()) {
      if (const auto keys = caller.Answer(Plain(fresh), quiet)) {
        fresh.clear();
        if (write(in[1], keys->data(), keys->size()) < 0) break;
      }
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "morvek still running after " << timeout_ms << " ms; last sent:\n"
                    << Plain(sent.substr(sent.size() > 2000 ? sent.size() - 2000 : 0));
      kill(pid, SIGKILL);
      break;
    }
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return sent;
}

void CopyDefaultContent(const GameDir& dir) {
  const fs::path content = fs::path(MORVEK_BUILD_DIR) / "content-out";
  for (const char* sub : {"ANSI", "LEVELS", "MONSTER"}) {
    for (const auto& file : fs::directory_iterator(content / sub)) {
      fs::copy_file(file.path(), fs::path(dir.path()) / sub / file.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
}

// A maze record's cells run column by column from byte 26, two bytes each (Wall, Content).
std::uint8_t CellByte(const std::string& maze, int x, int y, int which) {
  return static_cast<std::uint8_t>(maze.at(26 + static_cast<std::size_t>(x - 1) * 46 +
                                           static_cast<std::size_t>(y - 1) * 2 +
                                           static_cast<std::size_t>(which)));
}

// Two empty rooms a and b: a beside the store (not through the castle door), b beside a.
std::array<Room, 2> RoomsBesideTheStore(const std::string& maze) {
  const Room store{kStoreX, kStoreY};
  const auto open_and_empty = [&](Room from, Room to) {
    return MazeRecord::OnGrid(to.x, to.y) && !(to == store) &&
           CellByte(maze, (from.x + to.x) / 2, (from.y + to.y) / 2, 0) == 0 &&
           CellByte(maze, to.x, to.y, 1) == ' ';
  };
  const int moves[4][2] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}};
  for (const auto& m1 : moves) {
    const Room a{store.x + m1[0], store.y + m1[1]};
    if (m1[0] > 0 || !open_and_empty(store, a)) continue;
    for (const auto& m2 : moves) {
      const Room b{a.x + m2[0], a.y + m2[1]};
      if (open_and_empty(a, b)) return {a, b};
    }
  }
  ADD_FAILURE() << "no two empty rooms beside the store";
  return {store, store};
}

// DD/MM/YY of yesterday, as the game writes dates.
std::string Yesterday() {
  const std::time_t t = std::time(nullptr) - 24 * 60 * 60;
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%y", &local);
  return text;
}

TEST(Combat, ACallerFightsUntilAKillAndADeathAndReadsOfHisDeathInTheNews) {
  GameDir dir;
  CopyDefaultContent(dir);
  const RunResult reset = RunMorvekIn(dir, {"RESET"}, {Send("", "Y")});
  ASSERT_EQ(reset.exit_code, 0) << reset.errors;
  dir.WriteDropFile(CallerDropFile());
  const std::string level1 = dir.Read("DB/mazes.db")->substr(0, MazeRecord::kSize);
  const auto [a, b] = RoomsBesideTheStore(level1);
  const Room store{kStoreX, kStoreY};

  int kills = 0;
  std::string killer;
  Room start = store;
  for (int day = 1; day <= 8 && (kills == 0 || killer.empty()); ++day) {
    SCOPED_TRACE(day);
    if (day > 1) {
      // The next day: he wakes up revived, with his moves back.
      std::string players = *dir.Read("DB/players.db");
      ASSERT_EQ(players.size(), PlayerRecord::kSize);
      const std::string date = Yesterday();
      players[PlayerRecord::kLastDatePlayedOffset] = 8;
      players.replace(PlayerRecord::kLastDatePlayedOffset + 1, 8, date);
      dir.Write("DB/players.db", players);
      start = Room{static_cast<std::uint8_t>(players[PlayerRecord::kMazeXOffset]),
                   static_cast<std::uint8_t>(players[PlayerRecord::kMazeYOffset])};
    }
    Walker caller(store, a, b, start, 140);
    Call(dir, caller);
    kills += caller.kills();
    if (caller.dead() && killer.empty()) killer = caller.killer();
  }
  ASSERT_GT(kills, 0);
  ASSERT_FALSE(killer.empty());

  const std::string players = *dir.Read("DB/players.db");
  EXPECT_GT(static_cast<std::uint8_t>(players[PlayerRecord::kExperienceOffset]) |
                static_cast<std::uint8_t>(players[PlayerRecord::kExperienceOffset + 1]) << 8,
            1)
      << "the kills paid experience";
  const std::string news = *dir.Read("DB/news.db");
  EXPECT_NE(news.find("\r\n\r\n\v1\vpMERLIN got SLAUGHTERED by " + killer + "\r\n"),
            std::string::npos);

  // He comes back the same day: the news first, then he finds himself dead.
  Walker caller(store, a, b, store, 0);
  const std::string seen = Plain(Call(dir, caller));
  const std::size_t news_at = seen.find("News!");
  const std::size_t level_at = seen.find("What is thy wish, master");
  ASSERT_NE(news_at, std::string::npos);
  const std::string shown = seen.substr(news_at, level_at - news_at);
  EXPECT_NE(shown.find("MERLIN has entered the castle!"), std::string::npos);
  EXPECT_NE(shown.find("MERLIN got SLAUGHTERED by " + killer), std::string::npos);
}

}  // namespace
}  // namespace morvek::e2e
