// The method report of the Pemra collector: a title line, the flow, racks
// and tubes in label and value columns, the fraction table as a framed
// table between spacers, then the panel and input/output settings. The
// module's factory makes it with configurations read from the device the
// station lends for the preparation (SetConfigs), and the printed method is
// the one lent with it; SetSource names both instead. The shared table print
// runs the print cycle. Station's print thread only.
#pragma once

#include <memory>

#include "SDKTablePrint.h"

class CPemra_FRCMethod;
class IPemra_FRCConfigs;

class CPemra_FRCPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCPrint";
    // The fourth format: framed, centred and broken into lines, for the
    // fraction table's headers.
    enum { FORMAT_FRAMED_WRAPPED = 3 };
    // Widths of the fraction table's columns (the row number first).
    static constexpr int kColumnWidths[] = {30, 80, 50, 50, 50, 120, 120, 50, 50, 50, 50, 40};

    // The method and configurations of the next print; both are the
    // caller's and must outlive the print job.
    void SetSource(const CPemra_FRCMethod* method, IPemra_FRCConfigs* configs);
    // Configurations the print owns, used where SetSource names none.
    void SetConfigs(std::unique_ptr<IPemra_FRCConfigs> configs);

    // Builds the report table; false (no table) when the print is refused or
    // disabled, there is no method, a configuration it needs is missing
    // (reported) or a table is still there (reported). Without a read-only
    // configuration the serial number is empty. The method is SetSource's,
    // else the lent print source when it is a fraction method; the lent
    // device stays locked while the table takes its values.
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The fraction table's header row takes its 2.7 text rows of the font
    // printing settles on (the station may set none before the table is
    // made), then the shared table print lays the table out.
    void BeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The station's name of the device, or the module's name when it gave none.
    virtual void GetTitle(CString& title);

private:
    void AddFraction(const CPemra_FRCMethod& m);
    void AddSettings(const CPemra_FRCMethod& m, long flowUnit);
    void AddPanel(const CPemra_FRCMethod& m);

    IPemra_FRCConfigs* Configs() const;
    const CPemra_FRCMethod* PrintedMethod() const;

    const CPemra_FRCMethod* m_pFRCMethod = nullptr;
    IPemra_FRCConfigs* m_pConfigs = nullptr;
    std::unique_ptr<IPemra_FRCConfigs> m_pOwnConfigs;
    int m_nHeaderRow = -1;  // the fraction table's header row in m_pPTable
};
