#pragma once

// Identifiers shared by sfx.rc and the program.
#define IDD_FOLDER 100
#define IDC_PROMPT 101
#define IDC_FOLDER 102
#define IDC_BROWSE 103
