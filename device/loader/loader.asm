; The Trelvin 2's boot loader, for the PIC18F1320 at 40 MHz (10 MHz crystal, HSPLL).
;
; Program memory:
;   0x0000-0x0003  the device's reset vector: a jump into the loader
;   0x0004-0x1DFF  the application (the firmware image), rewritten by the tool through us
;   0x1E00-0x1E05  the application's own reset vector, moved here when the loader was put on
;                  the chip; the loader leaves through it
;   0x1E06-0x1FFF  the loader; it never writes here
;
; After a reset the loader listens at 19200 baud 8N1 for WINDOW_TICKS x 0.21 s (2.1 s) for the
; connect command; anything else on the line is ignored. Without a connect command the
; application starts. With it, the conversation is:
;   "D"                     -> "LD=SB"
;   three security bytes    -> "L!"  (a wrong code: "L?", then silence until the next reset;
;                              a "D" in place of the first byte: "LD=SB" again)
;   "A" + 3 address bytes   -> "A!"  least significant byte first; "A?" for an address in the
;                                    loader's area or beyond program memory (then no address)
;   "C"                     -> "C!"  erase the 64-byte row of the address; "C?" without one
;   "B" + 8 bytes           -> "B!"  load the block buffer
;   "W"                     -> "W!"  write the buffer as the 8-byte block at the address, which
;                                    empties the buffer; "W?" without a loaded buffer, without
;                                    an address, or at an address that is not 8-aligned
;   "S"                     -> (no answer) start the application
;   any other letter        -> the letter and "?"

        list    p=18f1320, r=dec
        errorlevel -302, -1301          ; SFRs are reached through the access bank
        #include <p18f1320.inc>
        #include "loader_constants.inc"   ; SECURITY_CODE_0..2, APP_VECTOR_0..2 (generated)

        config  OSC = HSPLL, FSCM = OFF, IESO = OFF, PWRT = ON, BOR = OFF, WDT = OFF
        config  MCLRE = ON, STVR = ON, LVP = OFF, DEBUG = OFF

;---------------------------------------------------------------------------------------------
; Constants

LOADER_START        equ 0x1E00
CONNECT_COMMAND     equ 'D'
BAUD_DIVISOR        equ 519             ; 40 MHz / (4 x (519 + 1)) = 19 230.8 baud
BLOCK_BYTES         equ 8               ; one write through the holding registers
BLOCK_OFFSET_MASK   equ BLOCK_BYTES - 1
WINDOW_TICKS        equ 10              ; Timer0 overflows: 10 x 65536 x 32 / 10 MHz = 2.1 s

ADCON1_ALL_DIGITAL  equ 0x7F            ; RB1 (TX) and RB4 (RX) are also AN5 and AN6
T0CON_WINDOW        equ (1 << TMR0ON) | b'100'   ; 16-bit, instruction clock, prescaler 1:32
T0CON_AT_RESET      equ 0xFF
TXSTA_LOADER        equ (1 << TXEN) | (1 << BRGH)
TXSTA_AT_RESET      equ (1 << TRMT)
RCSTA_LOADER        equ (1 << SPEN) | (1 << CREN)
BAUDCTL_LOADER      equ (1 << BRG16)
EECON1_ERASE_ROW    equ (1 << EEPGD) | (1 << FREE) | (1 << WREN)   ; CFGS clear: flash
EECON1_WRITE_BLOCK  equ (1 << EEPGD) | (1 << WREN)
EECON2_UNLOCK_1     equ 0x55
EECON2_UNLOCK_2     equ 0xAA

; flags
HAVE_ADDRESS        equ 0
HAVE_BUFFER         equ 1

;---------------------------------------------------------------------------------------------
; Access RAM

        cblock  0x00
        address_low
        address_high
        address_upper
        flags
        command
        count
        window_left
        code_0
        code_1
        buffer:BLOCK_BYTES
        endc

;---------------------------------------------------------------------------------------------
; The device's reset vector

        org     0x0000
        goto    Boot

;---------------------------------------------------------------------------------------------
; The loader's area

        org     LOADER_START
ApplicationVector:
        dw      APP_VECTOR_0, APP_VECTOR_1, APP_VECTOR_2

Boot:
        clrf    flags
        movlw   ADCON1_ALL_DIGITAL
        movwf   ADCON1
        bsf     TRISB, TRISB1
        bsf     TRISB, TRISB4
        movlw   HIGH BAUD_DIVISOR
        movwf   SPBRGH
        movlw   LOW BAUD_DIVISOR
        movwf   SPBRG
        movlw   BAUDCTL_LOADER
        movwf   BAUDCTL
        movlw   TXSTA_LOADER
        movwf   TXSTA
        movlw   RCSTA_LOADER
        movwf   RCSTA
        movlw   WINDOW_TICKS
        movwf   window_left
        clrf    TMR0H                   ; TMR0H is written with TMR0L
        clrf    TMR0L
        bcf     INTCON, TMR0IF
        movlw   T0CON_WINDOW
        movwf   T0CON

; The window: the connect command, or the application when the window closes.
AwaitConnect:
        btfsc   PIR1, RCIF
        bra     ConnectByte
        btfss   INTCON, TMR0IF
        bra     AwaitConnect
        bcf     INTCON, TMR0IF
        decfsz  window_left, F
        bra     AwaitConnect
        bra     StartApplication
ConnectByte:
        rcall   ReadByte
        xorlw   CONNECT_COMMAND
        bnz     AwaitConnect            ; not for us: keep listening
        movlw   T0CON_AT_RESET & ~(1 << TMR0ON)
        movwf   T0CON                   ; the window is over
        rcall   SendConnectReply

; The security code.
AwaitCode:
        rcall   ReadByte
        movwf   code_0
  if SECURITY_CODE_0 != CONNECT_COMMAND
        xorlw   CONNECT_COMMAND
        bnz     SecondCodeByte
        rcall   SendConnectReply        ; the tool missed our reply and calls again
        bra     AwaitCode
  endif
SecondCodeByte:
        rcall   ReadByte
        movwf   code_1
        rcall   ReadByte
        xorlw   SECURITY_CODE_2
        bnz     CodeRefused
        movf    code_1, W
        xorlw   SECURITY_CODE_1
        bnz     CodeRefused
        movf    code_0, W
        xorlw   SECURITY_CODE_0
        bnz     CodeRefused
        movlw   'L'
        movwf   command
        bra     Acknowledge
CodeRefused:
        movlw   'L'
        rcall   SendByte
        movlw   '?'
        rcall   SendByte
Locked:
        bra     Locked                  ; deaf until the next reset

; The commands, one at a time.
CommandLoop:
        rcall   ReadByte
        movwf   command
        xorlw   'A'
        bz      CommandAddress
        movf    command, W
        xorlw   'C'
        bz      CommandErase
        movf    command, W
        xorlw   'B'
        bz      CommandBuffer
        movf    command, W
        xorlw   'W'
        bz      CommandWrite
        movf    command, W
        xorlw   'S'
        bz      StartApplication
        bra     Refuse

Acknowledge:
        movf    command, W
        rcall   SendByte
        movlw   '!'
        rcall   SendByte
        bra     CommandLoop

Refuse:
        movf    command, W
        rcall   SendByte
        movlw   '?'
        rcall   SendByte
        bra     CommandLoop

; "A": three address bytes, least significant first. Only the application's area is taken.
CommandAddress:
        bcf     flags, HAVE_ADDRESS
        rcall   ReadByte
        movwf   address_low
        rcall   ReadByte
        movwf   address_high
        rcall   ReadByte
        movwf   address_upper
        tstfsz  address_upper
        bra     Refuse                  ; beyond program memory
        movlw   HIGH LOADER_START
        cpfslt  address_high
        bra     Refuse                  ; the loader's own area
        bsf     flags, HAVE_ADDRESS
        bra     Acknowledge

; "C": erase the 64-byte row that holds the address (the chip ignores the low six bits).
CommandErase:
        btfss   flags, HAVE_ADDRESS
        bra     Refuse
        rcall   PointAtAddress
        movlw   EECON1_ERASE_ROW
        movwf   EECON1
        rcall   StartFlashCycle
        bra     Acknowledge

; "B": eight bytes into the block buffer.
CommandBuffer:
        lfsr    FSR0, buffer
        movlw   BLOCK_BYTES
        movwf   count
BufferByte:
        rcall   ReadByte
        movwf   POSTINC0
        decfsz  count, F
        bra     BufferByte
        bsf     flags, HAVE_BUFFER
        bra     Acknowledge

; "W": the buffer into the holding registers, then one write of the 8-byte block.
CommandWrite:
        btfss   flags, HAVE_BUFFER
        bra     Refuse
        btfss   flags, HAVE_ADDRESS
        bra     Refuse
        movf    address_low, W
        andlw   BLOCK_OFFSET_MASK
        bnz     Refuse
        rcall   PointAtAddress
        lfsr    FSR0, buffer
        movlw   BLOCK_BYTES
        movwf   count
HoldByte:
        movf    POSTINC0, W
        movwf   TABLAT
        tblwt*+
        decfsz  count, F
        bra     HoldByte
        tblrd*-                         ; back inside the block, which the write goes to
        movlw   EECON1_WRITE_BLOCK
        movwf   EECON1
        rcall   StartFlashCycle
        bcf     flags, HAVE_BUFFER
        bra     Acknowledge

; "S", or the window closed: the application starts through its own reset vector, with the
; peripherals the loader used as a reset leaves them.
StartApplication:
        btfss   TXSTA, TRMT
        bra     StartApplication        ; the last reply leaves the wire first
        clrf    RCSTA
        movlw   TXSTA_AT_RESET
        movwf   TXSTA
        clrf    BAUDCTL
        clrf    SPBRGH
        clrf    SPBRG
        movlw   T0CON_AT_RESET
        movwf   T0CON
        bcf     INTCON, TMR0IF
        goto    ApplicationVector

;---------------------------------------------------------------------------------------------
; Helpers

; TBLPTR := the address taken by "A".
PointAtAddress:
        movff   address_upper, TBLPTRU
        movff   address_high, TBLPTRH
        movff   address_low, TBLPTRL
        return

; The unlock sequence and WR; the CPU stalls until the row is erased or the block written.
StartFlashCycle:
        movlw   EECON2_UNLOCK_1
        movwf   EECON2
        movlw   EECON2_UNLOCK_2
        movwf   EECON2
        bsf     EECON1, WR
        nop
        bcf     EECON1, WREN
        return

; W := the next byte from the line. An overrun is cleared so that reception goes on.
ReadByte:
        btfss   RCSTA, OERR
        bra     ReadByteWait
        bcf     RCSTA, CREN
        bsf     RCSTA, CREN
ReadByteWait:
        btfss   PIR1, RCIF
        bra     ReadByte
        movf    RCREG, W
        return

; Sends W.
SendByte:
        btfss   PIR1, TXIF
        bra     SendByte
        movwf   TXREG
        return

SendConnectReply:
        movlw   'L'
        rcall   SendByte
        movlw   'D'
        rcall   SendByte
        movlw   '='
        rcall   SendByte
        movlw   'S'
        rcall   SendByte
        movlw   'B'
        rcall   SendByte
        return

        end
