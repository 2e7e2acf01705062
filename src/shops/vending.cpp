// A vending machine: its front menu, the machine in use with its three items, buying with
// the machine's own refusals, and the information on an item.
#include "shops/vending.h"

#include <algorithm>
#include <array>
#include <string>

#include "db/mazes.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/context.h"
#include "play/exits.h"
#include "shops/item_records.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "view/levelscreen.h"
#include "view/status.h"

namespace morvek {
namespace {


constexpr Text kFrontMenu(
    "\v0\vw<\v1\vwU\v0\vw>se Machine, <\v1\vwI\v0\vw>nventory, <\v1\vwQ\v0\vw>uit");
constexpr Text kMachineMenu(
    "\v0\vw<\v1\vwB\v0\vw>uy Item, <\v1\vwI\v0\vw>nformation on Item, <\v1\vwL\v0\vw>eave "
    "Vending Machine");
constexpr Text kPrompt("\v0\vb[\v1\vcVENDER\v0\vb] \v1\vbWhat is thy wish, master : \vw");

// Folds the key to upper case, so the menu loops need to compare capitals only.
Key MenuKey(Context& g) { return GetKey(g.term, true).Upper(); }

// The machine's own pause: it leaves the "[ENTER]" standing until row 23 is cleared.
void MachinePause(Context& g) {
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
  // This also wipes row 19, where the prompt stands, so UseMachine has to write the prompt again
  // after each dialogue.
  ClearLines(g.term, 19, 23);
}

// Writes the menu on row 17 and the prompt two rows below. The padding covers what the longer
// machine menu leaves on row 17; it is narrowed to a byte, so it must stay within 0 to 255.
void FrontMenu(Context& g, int padding) {
  MoveCursor(g.term, 1, 17);
  WriteMarkupLine(g.term, PadRight(kFrontMenu, static_cast<std::uint8_t>(padding)));
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, kPrompt);
}

// 1-3 for the keys '1' to '3', else 0.
int PickedItem(Key key) {
  const int n = PickedNumber(key);
  return n >= 1 && n <= 3 ? n : 0;
}

// Looks for the exact byte, so the case of the letter counts; an empty list gives false.
bool UsedBefore(const PlayerRecord& player, std::uint8_t letter) {
  const Text& used = player.BargainsUsed;
  return std::find(used.begin(), used.end(), letter) != used.end();
}

// The kind must be known before the items can be loaded, because it picks which three of the
// level's six are on sale. Finding it may also record the machine, so merely looking at one fixes
// its kind even when nothing is bought.
void UseMachine(Context& g, PlayerRecord& player) {
  const int kind = MachineKindFor(g, player.MazeLevel, player.MazeX, player.MazeY);
  const MachineItems items = LoadMachineItems(g, player.MazeLevel, kind);
  std::array<Text, 8> lines;
  // Every line starts as 24 blanks, the text width of the panel. An item line fills the same
  // width: 1 digit, 2 for the dot and space, 16 for the name, 5 for the price.
  lines.fill(Text::Repeat(' ', 24));
  for (int i = 0; i < 3; ++i) {
    lines[i] = "\v1\vw" + NumToTextPadded(i + 1, 1, ' ') + "\v0\vr. " + "\v1\vr" +
               PadRight(items[i].ItemName, 16) + "\v1\vw" +
               NumToTextPadded(items[i].ItemPrice, 5, ' ');
  }
  ShowPanel(g, "ARRAY", lines);
  MoveCursor(g.term, 1, 17);
  WriteMarkupLine(g.term, PadRight(kMachineMenu, 95));
  WriteRawLine(g.term, "");
  // True when row 19 needs its prompt: at the start and after a dialogue, whose pause clears the
  // row. An unknown key leaves the prompt standing, so it is not written twice.
  bool prompt_due = true;
  for (;;) {
    if (prompt_due) {
      MoveCursor(g.term, 1, 19);
      WriteMarkup(g.term, kPrompt);
    }
    const Key key = MenuKey(g);
    if (key == 'L') return;
    prompt_due = key == 'B' || key == 'I';
    if (key == 'B') BuyFromMachine(g, items);
    if (key == 'I') MachineInformation(g, items);
  }
}

// barinfo.dat lacks the entry of an item on sale: the installation is broken. The caller's
// state is saved as at any other end of the visit, without the penalty of a caller who left,
// and the sysop is told which entry is missing, before the program stops.
[[noreturn]] void EndOnMissingInfo(Context& g, const Text& key) {
  WriteRawLine(g.term, "SEVERE ERROR READING BARINFO.DAT, Report to SYSOP!");
  const std::string notice =
      "barinfo.dat has no entry with the key \"" + key.str() + "\"; the caller's state was saved";
  g.platform.console().Notice(notice);
  // The save has to come before the throw, which leaves UseVendingMachine without running its
  // closing redraw.
  g.caller.CommitMachineFault(g.db());
  throw ProgramExit{0};
}

}  // namespace

// Loops on the front menu until Q. The record is held by reference, so what is bought inside
// changes CurrentPlayer at once.
void UseVendingMachine(Context& g, bool can_move) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  ShowPanel(g, "vending.ans");
  FrontMenu(g, 107);
  for (;;) {
    const Key key = MenuKey(g);
    if (key == 'Q') break;
    if (key == 'U') {
      UseMachine(g, player);
    } else if (key == 'I') {
      ShowCharacterStatus(g, CarriedTrapName(g));
      MoveCursor(g.term, 70, 23);
      WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
      WaitForEnter(g.term, false);
      // The status display takes the place of the level screen, so all of it is drawn again before
      // the front menu goes back on row 17. The panel then shows the statistics, no longer
      // vending.ans.
      RefreshLevelScreen(g, {.full = true, .bar = true, .can_move = can_move});
    } else {
      // Any other key changes nothing on the screen, so the menu is not written again.
      continue;
    }
    FrontMenu(g, 103);
  }
  // The panel still holds the machine's picture or items, and a refresh without `full` does not
  // touch it. The redraw also shows the cash left after buying. Movement now depends on the player
  // being alive, not on the flag passed in.
  DrawStatsPanel(g);
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive != 0, .describe_square = true});
}

// The whole code is read as a number and anything outside 1 to 20 counts as no trap: "11" gives
// 11, "21" gives 0.
int MachineTrapNumber(const MachineItem& item) {
  const std::int32_t n = TextToNum(item.ItemCodeText);
  return n >= 1 && n <= 20 ? n : 0;
}

// The first refusal that applies wins: carrying limits, then cash, then items sold once. A player
// with 5 potions and no cash hears about the potions. A price equal to his cash passes, and only
// the price of a single piece is tested here.
std::optional<Text> CanBuyFromMachine(const PlayerRecord& player, const MachineItem& item) {
  const Text& code = item.ItemCodeText;
  if (code == Text("H") && player.Potions >= 5) {
    return Text("You may only carry 5 potions with you at a time ...");
  }
  if (code == Text("T") && player.HasTent != 0) {
    return Text("You have already have some camouflage ...");
  }
  if (MachineTrapNumber(item) != 0 && player.TrapNumber != 0) {
    return Text("You can only carry one trap at a time!");
  }
  if (item.ItemPrice > player.Cash) return Text("You don't have enough cash!");
  // An empty code has no letter to look up, hence the test before code[0].
  if (!code.empty() && UsedBefore(player, code[0])) {
    return Text("Sorry you can only purchase this once!");
  }
  return std::nullopt;
}

// Each way out ends in MachinePause, which clears the dialogue's rows for the next prompt. Nothing
// in the record changes here before the caller has confirmed.
void BuyFromMachine(Context& g, const MachineItems& items) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Buy!");
  WriteMarkup(g.term, "\v0\vg[\v1CASH=\vw" + NumToText(player.Cash) + "\v0\vg] " +
                     "\v1\vgPick the item \vw# \vgor (\vwQ\vg=Quit) : \vw");
  const int n = PickedItem(GetKey(g.term, false).Upper());
  if (n == 0) {
    WriteRawLine(g.term, "Naw forget it ...");
    MachinePause(g);
    return;
  }
  const MachineItem& item = items[n - 1];
  WriteRawLine(g.term, item.ItemName);
  if (const auto refusal = CanBuyFromMachine(player, item)) {
    WriteMarkupLine(g.term, "\v1\vr" + *refusal);
    MachinePause(g);
    return;
  }
  const bool potion = item.ItemCodeText.text() == Text("H");
  // Only potions are sold in numbers; everything else counts as one. A quantity of 0 ends the
  // purchase.
  const int q = potion ? AskPotionQuantity(g, item.ItemPrice) : 1;
  if (q == 0) {
    WriteMarkupLine(g.term, "Invalid quantity man, type something better!");
    MachinePause(g);
    return;
  }
  // The price has 16 bits but the total needs 32: 4 potions at 20000 come to 80000.
  const std::int32_t total = q * std::int32_t{item.ItemPrice};
  WriteMarkupLine(
      g.term, "\v1\vpThe \vw" + item.ItemName.text() + " \vpwill cost " + "you \vw" + NumToText(total));
  WriteMarkup(g.term, "\v1\vbYou sure? (\vwY\vb/n) : \vw");
  if (AskYes(g.term, true)) {
    WriteRaw(g.term, "Give it to me!");
    player.Cash -= total;
    if (const int trap = MachineTrapNumber(item); trap != 0) {
      // This overwrites no other trap, since CanBuyFromMachine refuses a caller who already
      // carries one. The number is at most 20 and fits the byte.
      player.TrapNumber = static_cast<std::uint8_t>(trap);
    } else {
      ApplyItem(g, item.ItemCodeText.text()[0], q);
    }
  } else {
    WriteRaw(g.term, "Naw i can't afford that");
  }
  MachinePause(g);
}

// Searches the information file from record 1 until a key matches the item's code. Codes and keys
// are compared without their trailing blanks.
void MachineInformation(Context& g, const MachineItems& items) {
  WriteRawLine(g.term, "Information ...");
  WriteMarkup(g.term, "\v1\vgWhich item (1-3) : \v1\vw");
  const int n = PickedItem(GetKey(g.term, false).Upper());
  if (n == 0) {
    WriteRawLine(g.term, "Naw forget it ...");
    MachinePause(g);
    return;
  }
  const MachineItem& item = items[n - 1];
  WriteRawLine(g.term, item.ItemName);
  const Text key = TrimRight(item.ItemCodeText);
  const Text path = g.config.LevelPath.text() + kItemInfoFileName;
  auto file = g.files().OpenRecords(path.view(), ItemInfoRecord::kSize, Files::Mode::kExisting);
  const std::uint32_t count = file->Count();
  // The first record is read before the end is tested: an empty file is a FileError.
  for (std::uint32_t r = 1;; ++r) {
    std::array<std::uint8_t, ItemInfoRecord::kSize> bytes{};
    file->Read(r, bytes);
    const ItemInfoRecord info = DecodeItemInfo(bytes);
    if (TrimRight(info.InfoKey) == key) {
      WriteMarkupLine(g.term, "\v1\vb" + info.InfoLine1.text());
      WriteMarkupLine(g.term, "\v1\vb" + info.InfoLine2.text());
      break;
    }
    // Tested after the comparison, so the last record is looked at too: with 3 records, 1, 2 and 3
    // are compared before the search gives up.
    if (r >= count) {
      // Closes the file before the caller's state is saved and the program ends.
      file.reset();
      EndOnMissingInfo(g, key);
    }
  }
  MachinePause(g);
}

}  // namespace morvek
