#pragma once
// The user-defined order of a table's records: an integer field ORD that forms sort by,
// and which the user changes by moving a record one place up or down (Ctrl+Up and
// Ctrl+Down in a data grid and in its in-place editors).
//
// A move swaps the ORD values of the current record and its neighbour. Both posts go
// into one transaction of the dataset's database (a transaction already running is
// used and committed), so other programs see both changes or neither; each record is
// taken with LockForEdit, waiting while another program holds it. Whatever goes wrong
// cancels the pending change and rolls the transaction back without a message: the
// order stays as it was. The moved record stays the current record either way, so that
// with an order by ORD the selection moves with it.

class TDataSet;

// osNone: nothing to swap (no ORD field, or the first record going up, the last going
// down); osSwapped; osFailed: the swap was tried and undone.
enum TOrderSwap { osNone, osSwapped, osFailed };

// Direction: 0 up (swap with the prior record), 1 down (with the next).
TOrderSwap SwapRecordOrder(TDataSet *DataSet, int Direction);

// Attempts at a record that another program holds, 200 ms apart: a program that keeps
// its record makes the move wait about 200 seconds before it gives up.
constexpr int kSwapRecordOrderLockAttempts = 1000;
