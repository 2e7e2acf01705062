// The node's socket file in its node directory: its name, creating it for the owner alone,
// telling a live one from one a killed node left behind, and finding the live ones.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvek {

// "morvek-<pid>.sock": one socket per running node, so several nodes can share a directory.
std::string NodeSocketName(pid_t pid);
// The pid in a node socket's name, or 0 when `name` is not one.
pid_t NodeSocketPid(std::string_view name);

// `dir` and `name` joined ("." leaves the name alone).
std::string JoinPath(const std::string& dir, const std::string& name);

// Where a node running in `dir` keeps its socket: `dir`'s run directory, run/, when it has
// one (the node's own files, which the door's account may write in a node directory that is
// root's), else `dir` itself.
std::string NodeSocketDirectory(const std::string& dir);

// A non-blocking listening Unix-domain socket at `path`, its file made with mode 0600. A
// socket file there that nothing listens on is replaced; a live socket or any other kind of
// file is left alone and the call fails. The file takes the name only once it listens: it is
// made as `path` + ".new" and renamed. Returns the descriptor, or -1 with the reason in `why`.
int ListenOnSocket(const std::string& path, std::string* why);

// Connects to the socket at `path` (blocking, close-on-exec), of any length. Returns the
// descriptor, or -1 with errno set.
int ConnectToSocket(const std::string& path);

// True when `path` is a socket file that refuses connections: its node has gone.
bool IsDeadSocket(const std::string& path);

// Removes the node sockets in `dir` that refuse connections and whose process is gone (a
// node killed before it could remove its own), and those such a node was still making.
void RemoveDeadNodeSockets(const std::string& dir);

// The socket files in `dir` named as node sockets, sorted by name, as paths under `dir`.
std::vector<std::string> NodeSocketsIn(const std::string& dir);

// True when the connected peer on `fd` runs under the same user as this process.
bool PeerIsSameUser(int fd);

}  // namespace morvek
