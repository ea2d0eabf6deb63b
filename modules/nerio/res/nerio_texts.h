// Identifiers of the Nerio module's strings (texts.rc): the collector's
// events, event table and status, the input names, the device texts and the
// method check's messages.
#pragma once

#define IDS_NERIO_DEMO_SERIAL 3020
#define IDS_NERIO_DISABLED 3009         // ", Disabled"
#define IDS_NERIO_DESCRIPTION 3010      // "%s%s%s"
#define IDS_NERIO_SERIAL_PART 3011      // ", SN %s"
#define IDS_NERIO_CHANNEL_PART 3013     // ", Channel %i"
#define IDS_NERIO_ERROR 2536
#define IDS_NERIO_CHECK_FLOW 3520
#define IDS_NERIO_CHECK_DEAD_VOLUME 3521
#define IDS_NERIO_EVENT_TABLE 3800
#define IDS_NERIO_FRACTION_DELAY 3801
#define IDS_NERIO_RECYCLE 3802
#define IDS_NERIO_FRACTION 3803
#define IDS_NERIO_TUBE 3804
#define IDS_NERIO_VOLUME 3806
#define IDS_NERIO_START_RECYCLE 3808
#define IDS_NERIO_STOP_RECYCLE 3809
#define IDS_NERIO_START_FRACTION 3810
#define IDS_NERIO_STOP_FRACTION 3811
#define IDS_NERIO_EVENT_NAME 3812
#define IDS_NERIO_INPUT_START 3820      // + input index 0..2
#define IDS_NERIO_INPUT3_VOLTAGE 3823   // "Input3 Voltage %s"
#define IDS_NERIO_NOT_READY 3831
#define IDS_NERIO_READY 3832
#define IDS_NERIO_RUNNING 3833
#define IDS_NERIO_DELAY_EVENT 4201
#define IDS_NERIO_RECYCLE_EVENT 4202
#define IDS_NERIO_FC_KIND 3819          // the collector record's kind text
#define IDS_NERIO_BOX_LOST 3870         // "... %s ..." with the box's serial number
#define IDS_NERIO_BOX_BACK 3871
#define IDS_NERIO_REPORT_DROPPED 3872   // serial number, then what was dropped
