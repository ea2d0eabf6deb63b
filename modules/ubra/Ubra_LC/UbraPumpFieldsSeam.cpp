/*
 * Finds the fields view by dynamic cast of the method's pump part.
 */
#include "UbraPumpFieldsSeam.h"

#include "DataClass.h"

IUbraMethodFields* GetUbraMethodFields(CBasePoolMethod* method) {
    return method ? dynamic_cast<IUbraMethodFields*>(method->GetSpecific()) : nullptr;
}
