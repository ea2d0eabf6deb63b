// Identifiers of the texts of the Qor data stream (stream.rc): the losses
// told to the station, and why a stream or a connection could not be set
// up. Each id is also the code of its event.
#pragma once

#define IDS_QOR_LOSS_SYNC_GAP 4400       // first and last lost sync number, count
#define IDS_QOR_LOSS_GAP_BOUNDED 4401    // appended: places written, places not written
#define IDS_QOR_LOSS_DAMAGED 4402        // line kind
#define IDS_QOR_LOSS_REFUSED 4403        // line kind
#define IDS_QOR_LOSS_EMPTY 4404
#define IDS_QOR_LOSS_CHANNELS 4405       // channel letters
#define IDS_QOR_LOSS_STALL 4406          // seconds without a line
#define IDS_QOR_STREAM_UNCONNECTED 4407  // the stream was set up without a connection
#define IDS_QOR_RANGE_UNUSABLE 4408      // reported lower and upper wavelength
#define IDS_QOR_AUTOZERO_FAILED 4409     // the autozero was refused or not answered
#define IDS_QOR_LOSS_SYNC_RESTART 4412   // expected and received sync number, lines claimed, lines the time holds
#define IDS_QOR_LOSS_SILENCE 4413       // places written as gaps, places not written
#define IDS_QOR_AUTOZERO_UNANSWERED 4414  // the run start's autozero got no reply; channel name
#define IDS_QOR_LAMP_NOT_LIT_AGAIN 4415   // the run's lamp refused or unanswered at a reconnection
#define IDS_QOR_LINE_SPECTRUM 4410       // line kind names
#define IDS_QOR_LINE_READINGS 4411
