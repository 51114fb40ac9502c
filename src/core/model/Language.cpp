/*
 * Defines the language flag; it starts at 1, so Chinese texts show.
 */
#include "core/model/Language.h"

int g_bChinese = 1;
