// Callers whom other BBSes link to the game over rlogin (morvek --rlogin, beneath
// morvek-door --rlogin): the BBS vouches for its caller, as a drop file does, and no log-in
// is asked. Its rlogin client names him in the handshake's server user, after the BBS's tag:
// "[TAG]Name", or "TAGName" where the linking sysop wrote his tag without brackets. The
// terminal type "xtrn=CODE" picks a game of a door server: CODE must be this game's
// (door.toml's [rlogin] game_code); any other terminal type is taken and ignored.
//
// The caller plays as "TAG:Name" (the tag in capitals), so that two boards' callers of one
// name are two players, and the character he makes is named "TAG:" and what he types, so
// that the rankings and the news show his board. The whole name must fit the 25 characters
// that the player record keeps, or he is refused: a name cut to fit could be another's.
#pragma once

namespace morvek {

struct Game;

// Admits the caller of the platform's rlogin handshake (Platform::RloginCaller) once the
// port is open: the game code, then his BBS in the file of BBSes (g.bbses_path) by its tag
// and the address he calls from (the connection's peer), then his name, then a node of the
// BBS's own limit, held in g.bbs_node for the call. The log-in data and the node's drop
// file take his tagged name. False when the call is to end: a short line tells him why and
// the log (the sysop's console) names the fault. A damaged file of BBSes is a FileError.
bool LinkedCallerLogIn(Game& g);

}  // namespace morvek
