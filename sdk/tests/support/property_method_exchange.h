// The station's two method hand-overs with a property control, as the
// modules' property tests make them: a method given (its key tree, passed
// in-process) and the edited method taken back, with the device messages
// (code 13) the taking gave.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataClass.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/sdk/messages.h"

namespace propertytest {

inline HRESULT giveMethod(IBaseProperty* control, CDataClass& method) {
    CKeyNode node(L"Method");
    method.Save(&node);
    return control->SetMethod(reinterpret_cast<BYTE*>(&node), -1);
}

inline std::vector<std::wstring> takeMethodMessages(IBaseProperty* control) {
    kvo::sdk::MessageCapture capture;
    CKeyNode out(L"Method");
    LONG count = -1;
    EXPECT_EQ(control->GetMethod(reinterpret_cast<BYTE*>(&out), &count), S_OK);
    std::vector<std::wstring> texts;
    for (const auto& message : capture.messages())
        if (message.kind == kvo::sdk::MessageKind::DeviceMessage && message.code == 13)
            texts.push_back(message.text);
    return texts;
}

}  // namespace propertytest
