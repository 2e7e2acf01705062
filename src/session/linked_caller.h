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
// that the player record keeps, or he is refused: a name cut to fit could be another's. A
// name that is valid UTF-8 is read as UTF-8 (a BBS that keeps its names so sends them so,
// whatever its caller's terminal), any other as CP437; a character that CP437 has not is
// refused rather than changed, for the same reason.
//
// A BBS is known by its tag and the address it calls from. Every link through an SSH tunnel
// comes from this machine, as does every link that any program of this machine opens: there
// the address tells one BBS from no other. A link from this machine is therefore taken only
// on a listener of one BBS (`--link TAG`: a loopback port of its own, which that BBS's SSH
// account alone may forward to) and under that BBS's tag, unless the sysop trusts every
// link from this machine with any tag (`--trust-local-links`).
#pragma once

namespace morvek {

struct Game;

// Admits the caller of the platform's rlogin handshake (Platform::RloginCaller) once the
// port is open: the game code, then his BBS in the file of BBSes (g.bbses_path) by its tag
// (the listener's own BBS, g.link_tag, when it has one) and the address he calls from (the
// connection's peer; this machine's only on a listener of its own, or g.trust_local_links),
// then his name, then a node of the BBS's own limit, held in g.bbs_node for the call. The
// log-in data and the node's drop file take his tagged name. False when the call is to end: a
// short line tells him why and the log (the sysop's console) names the fault. A damaged file
// of BBSes is a FileError.
bool LinkedCallerLogIn(Game& g);

}  // namespace morvek
