// The general store: its front menu, the menus of its three counters with their panels, and
// the pause every dialogue ends with.
#include "shops/store.h"

#include <array>
#include <span>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {


constexpr Text kStoreMenu(
    "\v0\vw<\v1\vwW\v0\vw>eapons Counter, <\v1\vwA\v0\vw>rmour Joint, <\v1\vwB\v0\vw>argin Bin, "
    "<\v1\vwL\v0\vw>eave Store");
constexpr Text kStorePrompt("\v0\vb[\v1\vcGSTORE\v0\vb] \v1\vbWhat is thy wish, master : \vw");
constexpr Text kWeaponsMenu(
    "\v0\vw<\v1\vwB\v0\vw>uy Weapon, <\v1\vwS\v0\vw>ell Weapon, <\v1\vwL\v0\vw>eave weapons shop");
constexpr Text kWeaponsPrompt("\v0\vb[\v1\vcWEAPON\v0\vb] \v1\vbWhat is thy wish, master : \vw");
constexpr Text kArmourMenu(
    "\v0\vw<\v1\vwB\v0\vw>uy Armour, <\v1\vwS\v0\vw>ell Armour, <\v1\vwL\v0\vw>eave armour shop");
constexpr Text kArmourPrompt("\v0\vb[\v1\vcARMOUR\v0\vb] \v1\vbWhat is thy wish, master : \vw");
constexpr Text kBargainMenu(
    "\v0\vw<\v1\vwB\v0\vw>uy Item, <\v1\vwI\v0\vw>nformation on Item, <\v1\vwL\v0\vw>eave "
    "Bargin Bin");
constexpr Text kBargainPrompt("\v0\vb[\v1\vcBARGIN\v0\vb] \v1\vbWhat is thy wish, master : \vw");

using PanelLines = std::array<Text, 8>;

Key MenuKey(Context& g) { return GetKey(g.term, true).Upper(); }

// Lines 1-6 of a counter's panel: the five items with their prices, then a blank line.
void ItemLines(const CounterList& list, PanelLines& lines) {
  // Stops at five although the list has six slots; the sixth, the carried item, is shown by the
  // carried lines. Number and dot, name and price take 3 + 16 + 5 = 24 columns, the width of the
  // blank line below.
  for (int i = 0; i < 5; ++i) {
    lines[i] = "\v1\vw" + NumToTextPadded(i + 1, 1, ' ') + "\v0\vr. " + "\v1\vr" +
               PadRight(list[i].ItemName, 16) + "\v1\vw" +
               NumToTextPadded(list[i].ItemPrice, 5, ' ');
  }
  lines[5] = Text::Repeat(' ', 24);
}

void CarriedLines(Counter counter, const CounterList& list, PanelLines& lines) {
  const Text title =
      counter == Counter::kWeapons ? Text("\v1\vyCurrent Weapon") : Text("\v1\vyCurrent Armour");
  // Markup codes count in the width: 28 less 4 bytes here, and 36 less 12 on the next line, both
  // leave 24 visible columns.
  lines[6] = CenterText(title, 28);
  lines[7] = CenterText("\v0\vb[\v1\vw" + list[5].ItemName.text() + "\v0\vb]", 36);
}

void BargainCarriedLines(const PlayerRecord& player, const CounterList& list, PanelLines& lines) {
  lines[6] = CenterText("\v1\vcPotions = \vw" + NumToText(player.Potions), 26) + "    ";
  Text carried;
  // Slot 6 is a real trap only when TrapNumber is set. The longest text, a 15-letter name in
  // brackets, a space and "[TENT]", is exactly 24 characters.
  if (player.TrapNumber != 0) carried = "[" + list[5].ItemName.text() + "] ";
  if (player.HasTent != 0) carried += "[TENT]";
  lines[7] = "\v1\vg" + PadRight(carried, 24);
}

void MenuLines(Context& g, const Text& menu) {
  MoveCursor(g.term, 1, 17);
  WriteMarkupLine(g.term, PadRight(menu, 95));
  WriteRawLine(g.term, "");
}

void RunCounter(Context& g, PlayerRecord& player, Counter counter) {
  const bool weapons = counter == Counter::kWeapons;
  CounterList list = LoadCounterList(g, counter);
  PanelLines lines;
  ItemLines(list, lines);
  CarriedLines(counter, list, lines);
  ShowPanel(g, "ARRAY", lines);
  MenuLines(g, weapons ? kWeaponsMenu : kArmourMenu);
  bool prompt_due = true;
  for (;;) {
    if (prompt_due) {
      MoveCursor(g.term, 1, 19);
      WriteMarkup(g.term, weapons ? kWeaponsPrompt : kArmourPrompt);
    }
    const Key key = MenuKey(g);
    if (key == 'L') return;
    // The prompt is drawn again only after a dialogue; any other key just waits for the next one.
    prompt_due = key == 'B' || key == 'S';
    if (!prompt_due) continue;
    if (key == 'B') {
      BuyAtCounter(g, counter, list);
    } else {
      SellAtCounter(g, counter, list);
    }
    list = LoadCounterList(g, counter);
    CarriedLines(counter, list, lines);
    ShowPanelLines(g, lines, 7, 2);
  }
}

void RunBargainBin(Context& g, PlayerRecord& player) {
  CounterList list = LoadBargainList(g);
  PanelLines lines;
  ItemLines(list, lines);
  BargainCarriedLines(player, list, lines);
  ShowPanel(g, "ARRAY", lines);
  MenuLines(g, kBargainMenu);
  bool prompt_due = true;
  for (;;) {
    if (prompt_due) {
      MoveCursor(g.term, 1, 19);
      WriteMarkup(g.term, kBargainPrompt);
    }
    const Key key = MenuKey(g);
    if (key == 'L') return;
    prompt_due = key == 'B' || key == 'I';
    if (key == 'I') ItemInformation(g, list);
    // Reading about an item changes nothing the caller carries, so only a purchase goes on to
    // reload the list.
    if (key != 'B') continue;
    BuyBargain(g, list);
    // The player reference is CurrentPlayer itself, so potions and a tent just bought show up in
    // the lines rebuilt here.
    list = LoadBargainList(g);
    BargainCarriedLines(player, list, lines);
    ShowPanelLines(g, lines, 7, 2);
  }
}

Text KeeperLineOf(Context& g, int level) {
  const Text path = g.config.LevelPath.text() + kKeeperFileName;
  auto file = g.files().OpenRecords(path.view(), KeeperLine::kSize, Files::Mode::kExisting);
  std::array<std::uint8_t, KeeperLine::kSize> bytes{};
  // Read counts records from 1, so the level is itself the record number: level 3 reads the third
  // record.
  file->Read(static_cast<std::uint32_t>(level), bytes);
  return DecodeKeeperLine(bytes).Line;
}

// Writes at the cursor, which must already be at the start of row 17. On entry the keeper's line
// on row 16 leaves it there; later the store loop moves it.
void StoreMenu(Context& g) {
  WriteMarkupLine(g.term, PadRight(kStoreMenu, 115));
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, kStorePrompt);
}

}  // namespace

void EnterPause(Context& g, int first_row, int last_row) {
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
  MoveCursor(g.term, 70, 23);
  // Seven blanks cover the visible "[ENTER]". They are needed because last_row may be less than
  // 23, as in a pause over rows 19-21.
  WriteRaw(g.term, "       ");
  ClearLines(g.term, first_row, last_row);
}

// Keys without a byte value also give 0, and so does '0', so 0 can mean no pick. Digits up to 9
// come back as they are, and the range check is left to the code that asked.
int PickedNumber(Key key) {
  const std::optional<std::uint8_t> b = key.byte();
  return b && *b >= '0' && *b <= '9' ? *b - '0' : 0;
}

void EnterGeneralStore(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  ShowPanel(g, "genstore.ans");
  MoveCursor(g.term, 1, 16);
  // The keeper's line is written once per visit, padded to 79 columns; the redraw in the loop
  // starts at row 17 below it.
  WriteMarkupLine(g.term, "\v1\vX\vy" + PadRight(KeeperLineOf(g, player.MazeLevel), 79));
  StoreMenu(g);
  for (;;) {
    const Key key = MenuKey(g);
    if (key == 'L') break;
    if (key == 'W') {
      RunCounter(g, player, Counter::kWeapons);
    } else if (key == 'A') {
      RunCounter(g, player, Counter::kArmour);
    } else if (key == 'B') {
      RunBargainBin(g, player);
    } else {
      continue;
    }
    // The counters put their own panel over the store picture, so it is shown again before the
    // menu.
    ShowPanel(g, "genstore.ans");
    MoveCursor(g.term, 1, 17);
    StoreMenu(g);
  }
  DrawStatsPanel(g);
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive != 0, .describe_square = true});
}

}  // namespace morvek
