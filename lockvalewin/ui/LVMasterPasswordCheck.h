#pragma once
// Export and printing show every secret in clear text, so both ask for the wallet's master
// password once more. A wallet without a real master password (empty, or last unlocked with an
// empty one) is refused with an information message before anything is asked.

#include <cstdint>

class ClockvalewinDoc;

// True when the user typed the wallet's master password. emptyText and emptyCaption: the message
// for a wallet without one.
bool LVConfirmMasterPassword(ClockvalewinDoc& document, uint32_t emptyText, uint32_t emptyCaption);
