/*
 * Numbers by which the test dialog finds its template and its grid control.
 */
#pragma once
#define IDD_GRID 100
#define IDC_GRID 1001
