object TableRescueForm: TTableRescueForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '表格重整'
  ClientHeight = 356
  ClientWidth = 480
  Position = poScreenCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object TableListLabel: TLabel
    Left = 12
    Top = 10
    Caption = '需重整表格'
  end
  object TableList: TListBox
    Left = 12
    Top = 30
    Width = 456
    Height = 120
  end
  object DefinedList: TListBox
    Left = 12
    Top = 30
    Width = 456
    Height = 120
    Visible = False
  end
  object StepLabel: TLabel
    Left = 12
    Top = 160
    Width = 456
    AutoSize = False
    Caption = ''
  end
  object FileLabel: TLabel
    Left = 12
    Top = 182
    Width = 456
    AutoSize = False
    Caption = ''
  end
  object TotalBar: TProgressBar
    Left = 12
    Top = 206
    Width = 456
    Height = 16
  end
  object FileBarLabel: TLabel
    Left = 12
    Top = 232
    Caption = '檔案進度'
  end
  object FileBar: TProgressBar
    Left = 12
    Top = 252
    Width = 456
    Height = 16
  end
  object StatusLabel: TLabel
    Left = 12
    Top = 276
    Width = 456
    AutoSize = False
    Caption = ''
  end
  object ElapsedCaption: TLabel
    Left = 12
    Top = 318
    Caption = '耗用時間：'
  end
  object ElapsedLabel: TLabel
    Left = 100
    Top = 318
    Caption = ''
  end
  object StartBtn: TButton
    Left = 356
    Top = 312
    Width = 112
    Height = 30
    Caption = '開始執行'
    OnClick = StartBtnClick
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 100
    OnTimer = Timer1Timer
  end
end
