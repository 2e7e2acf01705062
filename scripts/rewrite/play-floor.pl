#!/usr/bin/perl
# One-off rewrite of the source tree onto the play/ floor: the game folders and view/ take a
# Context (play/context.h) instead of the session's Game, the caller's state is reached as
# g.caller (its bookkeeping through accessors, its operations as members on the database),
# a body fight is handed the potion, DamageRoll and BlowHits take the random source, and the
# headers that moved from session/ to play/ are included from there.
# Idempotent: run it again over a tree (a merged branch) and it changes only what still has
# the old form. What it leaves to a hand: the saves (SaveCallerState becomes one of the
# caller's state's commit points), record numbers and flags set from outside, and a test
# that expects ProgramExit from a line end (it runs that part under RunCall instead).
# Usage, from the top of the tree: scripts/rewrite/play-floor.pl
use strict;
use warnings;
use File::Find;

my @roots = grep { -d } qw(src tests tools bench fuzz apps);
my @files;
find(sub { push @files, $File::Find::name if /\.(h|cpp)$/ }, @roots);

# Folders below session/: they see the Context, never the Game.
my $rule_folder = qr{^src/(view|castle|combat|shops|messages|creation|play)/};
my $fields = join '|', qw(CurrentPlayer LevelMazeBase LevelMaze PlayerMazeRecordNo PlayerMaze
                          PlayerRecordNo player_ready ActivePlayerCount level_base_loaded
                          character_lock character_elsewhere character_gone);
my %moved = ('session/caller_state.h' => 'play/caller_state.h',
             'session/exits.h' => 'play/exits.h');

for my $file (@files) {
  next if $file eq 'src/play/caller_state.h';  # where the fields are declared
  open my $in, '<', $file or die "$file: $!";
  my $text = do { local $/; <$in> };
  close $in;
  my $old = $text;

  $text =~ s/(?<!caller)(\.|->)($fields)\b/$1caller.$2/g;
  # The caller's state keeps its bookkeeping to itself: what the rules read of it are
  # accessors, and its operations are its members, on the database.
  $text =~ s/\.caller\.(PlayerRecordNo|PlayerMazeRecordNo|character_gone|character_elsewhere)\b(?!\(|\s*=[^=]|\.reset)/.caller.$1()/g;
  $text =~ s/\.caller\.player_ready\b(?!\s*=[^=])/.caller.ready()/g;
  $text =~ s/\.caller\.player_ready = true;/.caller.SetUp();/g;
  my $g = qr/(?<![\w.>])(g\(\)|g)/;
  $text =~ s/\bLoadCallerMazes\($g\)/$1.caller.LoadCallerMazes($1.db(), $1.term.login)/g;
  $text =~ s/\b(FallAsleep|MergeStoredLevelMaze|CallerSlotStillHis)\($g\)/$2.caller.$1($2.db())/g;
  $text =~ s/\b(ChangeLevel|WriteCallerRecord)\($g, /$2.caller.$1($2.db(), /g;
  # A body fight is handed the potion of the item menu (combat/ includes nothing of shops/).
  $text =~ s/\bFindBody\($g\)/FindBody($1, DrinkPotion)/g;
  # Rules that need only the random source take the random source.
  $text =~ s/\b(DamageRoll|BlowHits)\((?![\w.()]*random)((?<![\w.])\w+(?:\(\))?), /$1($2.random, /g;
  $text =~ s/\bGame::CurrentPlayer\b/CurrentPlayer/g;
  for my $from (keys %moved) {
    $text =~ s/#include "\Q$from\E"/#include "$moved{$from}"/g;
  }
  if ($file =~ $rule_folder) {
    $text =~ s/#include "session\/game\.h"/#include "play\/context.h"/g;
    $text =~ s/#include "session\/log\.h"/#include "play\/log.h"/g;
    $text =~ s/\bconst Game&/const Context&/g;
    $text =~ s/\bGame&/Context&/g;
    $text =~ s/^struct Game;$/struct Context;/mg;
  }
  # The configuration record alone lives in play/; session/config.h is its loading.
  if ($text !~ /\b(LoadConfig|CheckLogPath)\b/ && $file !~ m{^src/session/config\.}) {
    $text =~ s/#include "session\/config\.h"/#include "play\/config_record.h"/g;
  }
  next if $text eq $old;

  # Each run of quoted includes sorted again, duplicates dropped.
  $text =~ s{((?:^#include "[^"\n]+"\n)+)}{
    my %seen;
    join '', sort grep { !$seen{$_}++ } split /^/m, $1
  }mge;
  open my $out, '>', $file or die "$file: $!";
  print $out $text;
  close $out;
  print "$file\n";
}
