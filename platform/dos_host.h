// Inside the platform library only: what its host-side sources share. The
// DOS number of an errno value is decided here and nowhere else.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/dos.h"

namespace dos::host {

// The DOS error for an errno value (ENOSPC as a short write: 101).
DosError FromErrno(int err);

// Read-only in DOS terms: no write permission bit at all.
bool IsReadOnly(mode_t mode);

// The xattr holding the DOS attribute byte, and the layer's own record of
// the file state when the archive bit was cleared.
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";
inline constexpr const char* kArchiveXattr = "user.sveltix.archive";

}  // namespace dos::host
