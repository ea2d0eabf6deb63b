// Identifiers of the Nerio mark-table extension's resources (extension.rc):
// its registry scripts and the class names its classes are registered by.
// The name it gives the instrument window is the module's model name
// (IDS_NERIO_MODEL_NAME, nerio_shell_ids.h).
#pragma once

#define IDR_NERIO_EXTENSION_OBJECT 600    // the extension and its print object ("Both")
#define IDR_NERIO_EXTENSION_CONTROL 601   // the property control ("Apartment")
#define IDS_NERIO_EXTENSION_CLASS 154
#define IDS_NERIO_EXTENSION_PRINT_CLASS 155
#define IDS_NERIO_EXTENSION_PROPERTY_CLASS 156
