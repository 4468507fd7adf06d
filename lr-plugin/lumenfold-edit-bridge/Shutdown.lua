-- Ends the background task at its next wake-up.
_G.LumenfoldBridgeRunning = false
