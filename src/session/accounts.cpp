#include "session/accounts.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/players.h"
#include "door/clock.h"
#include "door/port.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "platform/net_address.h"
#include "platform/password.h"
#include "session/dropfile.h"
#include "session/game.h"
#include "session/log.h"
#include "session/login_tally.h"

namespace morvek {
namespace {

// Typed lines are read a little longer than their limit, so that an over-long one is
// refused with a message instead of being cut without a word.
constexpr int kNameInput = 60;
constexpr std::size_t kPasswordMin = 6;
constexpr std::size_t kPasswordMax = 64;
constexpr int kPasswordInput = kPasswordMax + 1;
// New passwords refused in a row before the caller is asked for a name again.
constexpr int kPasswordTries = 3;
// The longest a caller waits in the queue of his address's tries; one who would wait longer
// (many calls from one address at once) is turned away.
constexpr std::int64_t kLongestQueueMs = 2 * 60 * 1000;

// The name the log and the status bar carry until the caller has given his.
const Text kUnnamedCaller = "A caller at the log-in";

// Wipes a text that held a password.
void Forget(Text& t) {
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = 0;
  t = Text();
}

void Say(Game& g, const Text& line) { WriteRawLine(g.term, line); }

std::string TallyPath(const std::string& path) { return path + ".tally"; }

std::int64_t NowMs(Game& g) { return EpochMs(g.platform.clock().Now()); }

// One caller's log-in: the account file where its links lead, and where he comes from.
struct Attempt {
  Game& g;
  std::string path;
  std::string source;  // his canonical address, or kUnknownSource
  bool trusted = false;

  std::optional<AccountFile> Read() { return ReadAccountFile(g.files(), path); }
};

// Reads the source's record under the account file's lock, lets `change` alter it and
// writes it back when `change` says so. Nothing for a trusted source.
template <typename Change>
void UpdateSource(Attempt& in, Change change) {
  if (in.trusted) return;
  const auto lock = LockAccounts(in.g.files(), in.path);
  LoginTally tally(in.g.files(), TallyPath(in.path));
  SourceRecord r = tally.Find(in.source, NowMs(in.g));
  if (change(r)) tally.Store(r);
}

// The wrong password counts for the address at once, in place (a full disk cannot stop
// that), then for the name in the account file.
void RecordFailure(Attempt& in, const std::string& name) {
  const auto lock = LockAccounts(in.g.files(), in.path);
  if (!in.trusted) {
    LoginTally tally(in.g.files(), TallyPath(in.path));
    SourceRecord r = tally.Find(in.source, NowMs(in.g));
    CountFailure(r, NowMs(in.g));
    tally.Store(r);
  }
  std::optional<AccountFile> file = in.Read();
  Account* a = file ? file->Find(name) : nullptr;
  if (a == nullptr) return;
  a->failures = std::min(a->failures + 1, kMostFailures);
  in.g.files().WriteAll(in.path, file->Format());
}

void ClearFailures(Attempt& in, const std::string& name) {
  const auto lock = LockAccounts(in.g.files(), in.path);
  std::optional<AccountFile> file = in.Read();
  Account* a = file ? file->Find(name) : nullptr;
  if (a == nullptr || a->failures == 0) return;
  a->failures = 0;
  in.g.files().WriteAll(in.path, file->Format());
}

// Waits until the clock reads `due_ms` with the line watched: a caller who hangs up
// meanwhile ends the call.
void WaitUntil(Game& g, std::int64_t due_ms) {
  const LocalTime due = FromEpochMs(due_ms);
  while (MsBetween(g.platform.clock().Now(), due) > 0) {
    if (g.term.door.comm.RemoteMode && !CarrierPresent(g.term)) EndLine(LineEnd::kCarrierLoss);
    g.platform.Idle(due, g.term.port.get());
  }
}

// kFailed counts as one of the caller's tries; kAgain asks for a name without counting one;
// kClosed ends the call (its message said).
enum class Outcome { kIn, kFailed, kAgain, kClosed };

// After the right password: an account that may not play yet, or that the game cannot tell
// apart from another, ends the call with a word why.
Outcome Admit(Attempt& in, const AccountFile& file, const Account& account) {
  if (account.state == AccountState::kWaiting) {
    Say(in.g, "Your account waits for the sysop's approval. Please call again later.");
    return Outcome::kClosed;
  }
  if (account.state == AccountState::kLocked) {
    Say(in.g, "Your account is locked. Please ask the sysop.");
    return Outcome::kClosed;
  }
  if (const Account* twin = file.StoredAlike(account.name, &account)) {
    LocalLine(in.g.term, Text::Bytes("Accounts " + account.name + " and " + twin->name +
                                      " share their first 25 characters, and so one character."));
    Say(in.g, "The game cannot tell your account from another one. Please ask the sysop.");
    return Outcome::kClosed;
  }
  return Outcome::kIn;
}

// An existing account: its password, after the wait that the earlier failures of the name
// and of the caller's address have earned.
Outcome CheckPassword(Attempt& in, const AccountFile& file, const Account& account) {
  Game& g = in.g;
  WriteRaw(g.term, "Password: ");
  Text password = ReadHiddenLine(g.term, kPasswordInput);
  WriteRawLine(g.term, {});
  const std::int64_t now = NowMs(g);
  const int name_delay = FailureDelaySeconds(account.failures);
  std::int64_t source_at = now;
  bool queue_full = false;
  UpdateSource(in, [&](SourceRecord& r) {
    SourceRecord taken = r;
    source_at = TakeCheckTime(taken, now);
    queue_full = source_at - now > kLongestQueueMs;
    if (queue_full || source_at == now) return false;
    r = taken;
    return true;
  });
  if (queue_full) {
    Forget(password);
    Say(g, "Too many tries come from your address just now. Please call again later.");
    return Outcome::kFailed;
  }
  const std::int64_t check_at = std::max(now + name_delay * std::int64_t{1000}, source_at);
  if (check_at > now) {
    const Text seconds = NumToText(static_cast<int>((check_at - now + 999) / 1000));
    Say(g, check_at == source_at
               ? Text("Wrong passwords came from your address before: a wait of ") + seconds +
                     " seconds."
               : Text("Wrong passwords were given for this name before: a wait of ") + seconds +
                     " seconds.");
    WaitUntil(g, check_at);
  }
  // An account made when passwords were cut to 64 characters without a word has the hash of
  // the first 64 of those its caller types.
  bool right = PasswordMatches(password.view(), account.hash);
  if (!right && password.size() > kPasswordMax) {
    right = PasswordMatches(password.view().substr(0, kPasswordMax), account.hash);
  }
  Forget(password);
  if (!right) {
    RecordFailure(in, account.name);
    Say(g, "Wrong name or password.");
    return Outcome::kFailed;
  }
  ClearFailures(in, account.name);
  return Admit(in, file, account);
}

// A new password typed twice; nullopt when the caller gives up (Enter alone) or his
// passwords were refused kPasswordTries times (`outcome` says which).
std::optional<Text> AskNewPassword(Game& g, Outcome& outcome) {
  for (int refused = 0; refused < kPasswordTries; ++refused) {
    WriteRaw(g.term, "New password: ");
    Text first = ReadHiddenLine(g.term, kPasswordInput);
    WriteRawLine(g.term, {});
    if (first.empty()) {
      outcome = Outcome::kAgain;
      return std::nullopt;
    }
    if (first.size() < kPasswordMin) {
      Forget(first);
      Say(g, "A password has at least 6 characters.");
      continue;
    }
    if (first.size() > kPasswordMax) {
      Forget(first);
      Say(g, "A password has at most 64 characters.");
      continue;
    }
    WriteRaw(g.term, "The same again: ");
    Text second = ReadHiddenLine(g.term, kPasswordInput);
    WriteRawLine(g.term, {});
    const bool same = first == second;
    Forget(second);
    if (same) return first;
    Forget(first);
    Say(g, "The two passwords differ.");
  }
  outcome = Outcome::kFailed;
  return std::nullopt;
}

// Why a new account of `name` cannot be made from the caller's source: the text for him,
// or empty when it can.
Text NewAccountRefusal(Attempt& in, const AccountFile& file, const Text& name) {
  if (name.size() > kNewAccountNameLength) return "A new name has at most 25 characters.";
  if (file.StoredAlike(name.view(), nullptr) != nullptr) {
    return Text("The name ") + name + " is too like another account's. Please choose another.";
  }
  bool may = true;
  UpdateSource(in, [&](SourceRecord& r) {
    may = MayMakeAccount(r, NowMs(in.g), in.g.door_settings.new_accounts_per_hour);
    return false;
  });
  if (!may) return "No more new accounts can be made from your address just now.";
  return Text();
}

// A new name: refused when a character already carries it (its player would lose it to
// whoever asked first), else a password typed twice makes the account. With the sysop's
// approval required it waits for him, and the call ends.
Outcome MakeAccount(Attempt& in, const AccountFile& file, const Text& name) {
  Game& g = in.g;
  if (const Text refusal = NewAccountRefusal(in, file, name); !refusal.empty()) {
    Say(g, refusal);
    return Outcome::kFailed;
  }
  PlayerRecord existing;
  const NameLookup lookup = FindPlayerByUserName(g.db(), name, existing);
  g.caller.ActivePlayerCount = lookup.active;
  if (lookup.found) {
    Say(g, name + " plays here already without an account: the sysop can make one.");
    return Outcome::kFailed;
  }
  Say(g, Text("There is no account for ") + name + " yet. Choose a password to make one,");
  Say(g, "or press Enter alone to give another name.");
  Outcome gave_up = Outcome::kFailed;
  std::optional<Text> password = AskNewPassword(g, gave_up);
  if (!password) return gave_up;
  const std::optional<std::string> hash = HashPassword(password->view());
  Forget(*password);
  if (!hash) {
    LocalLine(g.term, "The system's crypt() made no password hash: no account was made.");
    Say(g, "The account cannot be made just now; please call again later.");
    return Outcome::kFailed;
  }
  const bool waits = g.door_settings.approve_new_accounts;
  Text refusal;
  {
    // Another node may have made the same name, or the last account its address may make,
    // while this caller typed.
    const auto lock = LockAccounts(g.files(), in.path);
    std::optional<AccountFile> now = in.Read();
    std::optional<LoginTally> tally;
    SourceRecord source;
    if (!in.trusted) {
      tally.emplace(g.files(), TallyPath(in.path));
      source = tally->Find(in.source, NowMs(g));
    }
    if (!now || now->Find(name.view()) != nullptr || now->StoredAlike(name.view(), nullptr)) {
      refusal = Text("The name ") + name + " was taken meanwhile.";
    } else if (tally && !MayMakeAccount(source, NowMs(g), g.door_settings.new_accounts_per_hour)) {
      refusal = "No more new accounts can be made from your address just now.";
    } else {
      AccountFile::Line line;
      line.account = Account{name.str(), *hash, 0, waits ? AccountState::kWaiting : AccountState::kPlays};
      now->lines.push_back(line);
      g.files().WriteAll(in.path, now->Format());
      if (tally) {
        CountNewAccount(source, NowMs(g), g.door_settings.new_accounts_per_hour);
        tally->Store(source);
      }
    }
  }
  if (!refusal.empty()) {
    Say(g, refusal);
    return Outcome::kFailed;
  }
  Say(g, Text("Account ") + name + " made.");
  if (waits) {
    Say(g, "It waits for the sysop's approval: please call again once he has given it.");
    return Outcome::kClosed;
  }
  return Outcome::kIn;
}

void NoAccountFile(Game& g, const std::string& path) {
  LocalLine(g.term, Text::Bytes("No account file " + path + ": morvek-install makes one."));
  Say(g, "Callers cannot log in just now. Please tell the sysop.");
}

}  // namespace

bool CallerLogIn(Game& g, const std::string& accounts_path) {
  g.term.login.UserName = kUnnamedCaller;
  g.term.login.Alias = kUnnamedCaller;
  Attempt in{g, g.files().ResolvedPath(accounts_path),
             CanonicalAddress(g.platform.CallerAddress())};
  in.trusted = !in.source.empty() && g.door_settings.Trusts(in.source);
  if (in.source.empty()) in.source = kUnknownSource;
  if (!in.Read()) {
    NoAccountFile(g, accounts_path);
    return false;
  }
  {
    // The tally is made now, whole, while the disk may still have room for it.
    const auto lock = LockAccounts(g.files(), in.path);
    LoginTally tally(g.files(), TallyPath(in.path));
  }
  WriteRawLine(g.term, {});
  Say(g, "Castle of Morvek. Give your name and password; a new name makes an account.");
  for (int failed = 0; failed < kLogInTries;) {
    WriteRawLine(g.term, {});
    WriteRaw(g.term, "Name: ");
    const Text typed = ReadLine(g.term, kNameInput);
    WriteRawLine(g.term, {});
    Text problem;
    const std::optional<Text> name = CleanAccountName(typed, problem);
    if (!name) {
      Say(g, problem);
      ++failed;
      continue;
    }
    std::optional<AccountFile> file = in.Read();
    if (!file) {
      NoAccountFile(g, accounts_path);
      return false;
    }
    const Account* account = file->Find(name->view());
    const Outcome outcome =
        account != nullptr ? CheckPassword(in, *file, *account) : MakeAccount(in, *file, *name);
    if (outcome == Outcome::kClosed) return false;
    if (outcome == Outcome::kFailed) ++failed;
    if (outcome != Outcome::kIn) continue;
    const Text final_name = account != nullptr ? Text::Bytes(account->name) : *name;
    g.term.login.UserName = final_name;
    g.term.login.Alias = final_name;
    PutNameInDropFile(g, final_name);
    return true;
  }
  Say(g, "Three tries failed. Goodbye.");
  return false;
}

}  // namespace morvek
