// End-to-end harness for the sysop's monitor: a node run as a BBS runs it (its own session
// without a terminal, the caller on pipes) that the test drives as the caller while it goes
// on running, a monitor connection held by the test itself, and the built morvek-monitor on
// a pseudo-terminal that the test reads as the sysop's screen. Every wait is for a condition,
// with a generous deadline.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor_client.h"
#include "monitor/monitor_protocol.h"
#include "platform/screen_buffer.h"

struct VTerm;
struct VTermScreen;

namespace morvek::e2e {

// Something the test waits on: it reads what has arrived and names its descriptors.
class Part {
 public:
  virtual ~Part() = default;
  virtual void Pump() = 0;
  virtual void AddFds(std::vector<pollfd>& fds) const = 0;
};

inline constexpr int kDeadlineMs = 15000;

// Pumps `parts` until `done` holds; false when the deadline passed first.
bool Until(const std::function<bool()>& done, const std::vector<Part*>& parts,
           int timeout_ms = kDeadlineMs);

// A node of the game. kBuilt runs the built morvek. kReporting runs the same game in a forked
// copy of the test, with the real platform of a BBS session, which also hands the test its
// local screen (the ScreenBuffer) before every wait and at its end, so that the test can
// compare the monitor's screen with the node's own.
class Node : public Part {
 public:
  enum class Kind { kBuilt, kReporting };

  Node(const std::string& dir, Kind kind = Kind::kBuilt, std::vector<std::string> args = {});
  ~Node() override;  // kills the node if it still runs
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void Pump() override;
  void AddFds(std::vector<pollfd>& fds) const override;

  pid_t pid() const { return pid_; }
  // The node's monitor socket (it need not exist yet).
  std::string SocketPath() const;

  // What the caller does.
  void Type(const std::string& bytes);
  void CloseInput();

  // Everything the caller has received, and what arrived since the last Mark().
  const std::string& caller() const { return caller_; }
  std::string SinceMark() const { return caller_.substr(mark_); }
  void Mark() { mark_ = caller_.size(); }
  bool CallerGot(const std::string& text) const {
    return caller_.find(text, mark_) != std::string::npos;
  }
  // Waits for `text` after the mark, then moves the mark past it.
  bool WaitForCaller(const std::string& text, std::initializer_list<Part*> others = {});

  const std::string& errors() const { return errors_; }
  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }  // -1 unless it exited normally
  int end_signal() const { return signal_; }    // the signal that ended it, or 0
  // The processor time the node used (user and system), known once it has exited.
  double cpu_seconds() const { return cpu_seconds_; }
  bool WaitForExit(std::initializer_list<Part*> others = {});

  // kReporting: the node's screen as it last reported it, and how many reports came.
  const ScreenBuffer& screen() const { return screen_; }
  int reports() const { return reports_; }

 private:
  void Reap();

  pid_t pid_ = -1;
  std::string dir_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int report_fd_ = -1;
  std::string caller_;
  std::string errors_;
  std::size_t mark_ = 0;
  MonitorMessageReader reports_reader_;
  ScreenBuffer screen_;
  int reports_ = 0;
  bool exited_ = false;
  int exit_code_ = -1;
  int signal_ = 0;
  double cpu_seconds_ = 0;
};

// A monitor connection held by the test, with the screen it has been sent.
class TestMonitor : public Part {
 public:
  // Connects to `socket_path`; check connected().
  explicit TestMonitor(const std::string& socket_path);

  void Pump() override;
  void AddFds(std::vector<pollfd>& fds) const override;

  bool connected() const { return connection_ != nullptr; }
  MonitorConnection::State state() const {
    return connection_ ? connection_->state() : MonitorConnection::State::kEnded;
  }
  int frames() const { return connection_ ? connection_->frames() : 0; }
  const std::string& refusal() const;
  const ScreenBuffer& screen() const { return screen_; }

  void Key(std::uint8_t key);
  void AltC();
  void Type(const std::string& keys);
  // Goes away, as a detach does.
  void Close() { connection_.reset(); }

 private:
  std::string why_;  // before connection_: the connection's opening writes it
  std::unique_ptr<MonitorConnection> connection_;
  ScreenBuffer screen_;
};

// The built morvek-monitor on a pseudo-terminal of 80 x 25, as a sysop runs it; the test
// types on that terminal and reads what it shows through a terminal emulator.
class MonitorProgram : public Part {
 public:
  explicit MonitorProgram(std::vector<std::string> args, const std::string& cwd = ".");
  ~MonitorProgram() override;
  MonitorProgram(const MonitorProgram&) = delete;
  MonitorProgram& operator=(const MonitorProgram&) = delete;

  void Pump() override;
  void AddFds(std::vector<pollfd>& fds) const override;

  pid_t pid() const { return pid_; }
  void Type(const std::string& bytes);
  // The text of row `row` (1-based) as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  bool Shows(const std::string& utf8) const;
  // Everything the program wrote, as bytes.
  const std::string& output() const { return output_; }

  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }
  bool WaitForExit(std::initializer_list<Part*> others = {});
  void Kill();

 private:
  void Reap();

  pid_t pid_ = -1;
  int master_fd_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* vt_screen_ = nullptr;
  std::string output_;
  bool exited_ = false;
  int exit_code_ = -1;
};

// Runs the built morvek-monitor with `args` and no terminal at all (a listing or a
// refusal needs none); returns its exit code and fills `output` with what it printed.
int RunMonitorPlainly(const std::vector<std::string>& args, std::string* output);

// The local screen's text in row `row`, trailing blanks removed (CP437 bytes).
std::string ScreenRow(const ScreenBuffer& screen, int row);
// The first difference between two screens (cells and cursor), or "" when they are equal.
std::string ScreenDifference(const ScreenBuffer& a, const ScreenBuffer& b);

}  // namespace morvek::e2e
