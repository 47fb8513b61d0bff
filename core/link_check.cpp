// SPDX-License-Identifier: GPL-3.0-or-later
// Built only to be linked: see core/CMakeLists.txt.
int main()
{
    return 0;
}
