#include "app/main.h"

namespace tabulo {

void TfrmMain::cmdSaveClick()
{
}

} // namespace tabulo
