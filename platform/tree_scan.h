// Inside the platform library only: the engine under WalkTree. Directories
// are read and their entries stat'ed by a few threads ahead of the caller,
// while the caller's thread hands the entries to the visitor in the walk's
// one order; the listing is byte for byte the same whatever the number of
// threads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/dos_host.h"
#include "platform/tree_entry.h"

namespace dos::host {

// The kind of entry a stat mode stands for.
TreeKind TreeKindOf(mode_t mode);

// How many threads a walk uses: the value of SVELTIX_WALK_THREADS when it is
// a number from 1 to 64, otherwise the processors this process may run on
// (at most 16).
int TreeWalkThreads();

// A shallow walk's choice of the root's own folders to go into (unset: none
// of them); nothing deeper than those is ever gone into but what they hold.
using EnterFromRoot = std::function<bool(const TreeEntry&)>;

// Entries read ahead of the visitor at most (some 80 bytes each), so that
// fast helpers never hold a big tree in memory.
inline constexpr std::size_t kMaxHeldTreeEntries = std::size_t{1} << 16;

// Walks the tree under the open directory rootFd (taken over) with the given
// number of threads, in WalkTree's order, calling visit on the caller's
// thread only; the helpers read at most maxHeld entries ahead. With enter,
// the walk is shallow (EnterFromRoot), enter called on the caller's thread.
// An exception from visit ends the walk and is passed on. False when the
// root itself cannot be read.
bool ScanTree(int rootFd, bool rootMarked, const std::vector<DirIdentity>& excluded,
              const std::vector<DirIdentity>& marked, int threads,
              const std::function<void(const TreeEntry&)>& visit,
              std::size_t maxHeld = kMaxHeldTreeEntries, const EnterFromRoot* enter = nullptr);

// Entries read ahead in a walk with text, whose entries held carry their
// text too (some 200 bytes each).
inline constexpr std::size_t kMaxHeldTreeTextEntries = std::size_t{1} << 15;

// The same walk with the entries' text made on the walk's threads (see
// WalkTreeText); write and pick are called on the caller's thread only.
bool ScanTreeText(int rootFd, bool rootMarked, const std::vector<DirIdentity>& excluded,
                  const std::vector<DirIdentity>& marked, int threads, const TreeWalkText& text,
                  std::size_t maxHeld = kMaxHeldTreeTextEntries,
                  const EnterFromRoot* enter = nullptr);

}  // namespace dos::host
