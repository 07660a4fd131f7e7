/*
 * Confirms the master password before clear-text output: a document without a wallet gives false
 * silently, a wallet without a real master password gets the caller's information box, and
 * otherwise a modal prompt's answer is checked against the wallet.
 */
#include "ui/LVMasterPasswordCheck.h"

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_String.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

bool LVConfirmMasterPassword(ClockvalewinDoc& document, uint32_t emptyText, uint32_t emptyCaption) {
  CLV_Document* wallet = document.Wallet();
  // No wallet means false with no message, unlike both refusals below.
  if (wallet == nullptr) return false;
  if (wallet->Password().IsEmpty() || wallet->Cipher().IsUnprotected()) {
    LVMessageBox(LVString(emptyText), LVString(emptyCaption), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  // The prompt of an opening wallet, captioned with the wallet's name.
  CEnterPasswordDlg prompt(document.GetTitle());
  if (prompt.DoModal() != IDOK) return false;
  // There is no second try: one wrong answer shows the error box and returns false, and the caller
  // decides whether to ask again.
  if (!wallet->IsPassword(LVCoreString(prompt.Password()))) {
    LVMessageBox(LVString(IDS_WRONG_CURRENT_PASSWORD), LVString(IDS_WRONG_PASSWORD_CAPTION),
                 MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
