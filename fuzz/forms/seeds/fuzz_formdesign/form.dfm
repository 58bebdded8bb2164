object PayForm: TForm
  Left = 200
  Top = 120
  Caption = '薪資'#13#10'資料'
  Font.Name = '細明體'
  Font.Height = -12
  BorderStyle = bsDialog
  Position = poScreenCenter
  object Panel1: TPanel
    Left = 4
    Top = 4
    Width = 300
    Height = 60
    BevelOuter = bvLowered
    object Label1: TLabel
      Left = 8
      Top = 8
      Caption = '員工編號'
    end
    object Edit1: TEdit
      Left = 80
      Top = 8
      Text = 'A''001'
    end
  end
  object Memo1: TMemo
    Lines.Strings = ( 'line 1' 'line 2' )
  end
  object Button1: TBitBtn
    Kind = bkOK
  end
end
